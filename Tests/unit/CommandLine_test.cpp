// The launcher's command line: modes, run options in any order, and refusals.
#include <gtest/gtest.h>

#include "Core/CommandLine.h"

namespace {

// Feeds argument lists to ParseCommandLine and compares the mode, the run options and the usage
// error it returns, then searches the help text for phrases. An accepted line has an empty
// usageError; a refused one carries the whole message to show. UsageText is given the log's path
// and what the window needs, so both systems' wordings can be tested on one machine.
TEST(CommandLine, ModesAndRunOptions) {
  const struct {
    std::vector<std::string> arguments;
    LauncherMode mode;
    bool full_check;
    // 0 when --jobs was not given; a given count must lie in 1 to 256, and both ends are tried, as
    // one argument ("--jobs=256") and as two.
    unsigned jobs;
  } cases[] = {
      {{}, LauncherMode::Window, false, 0},
      {{"--full-check"}, LauncherMode::Window, true, 0},
      {{"--jobs", "3", "--full-check"}, LauncherMode::Window, true, 3},
      {{"--headless"}, LauncherMode::Headless, false, 0},
      {{"--full-check", "--headless", "--jobs=256"}, LauncherMode::Headless, true, 256},
      {{"--headless", "--jobs", "1"}, LauncherMode::Headless, false, 1},
      {{"--show-settings"}, LauncherMode::ShowSettings, false, 0},
      {{"--version"}, LauncherMode::Version, false, 0},
      {{"--headless", "--version"}, LauncherMode::Version, false, 0},
      {{"--version", "--help"}, LauncherMode::Help, false, 0},
      {{"-h"}, LauncherMode::Help, false, 0},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const auto& argument : c.arguments) trace += argument + " ";
    SCOPED_TRACE(trace);
    const CommandLine line = ParseCommandLine(c.arguments);
    EXPECT_EQ(line.usageError, "");
    // In both rows that name two modes the later argument decides: "--headless --version" gives
    // Version and "--version --help" gives Help.
    EXPECT_EQ(line.mode, c.mode);
    EXPECT_EQ(line.run.fullCheck, c.full_check);
    EXPECT_EQ(line.run.decoderThreads, c.jobs);
  }
}

TEST(CommandLine, RefusalsSayWhatIsWrong) {
  const struct {
    std::vector<std::string> arguments;
    const char* error;
  } cases[] = {
      {{"--fast"}, "unknown option --fast"},
      {{"headless"}, "unknown option headless"},
      {{"--jobs"}, "--jobs needs a count from 1 to 256"},
      {{"--jobs="}, "--jobs needs a count from 1 to 256"},
      {{"--jobs", "0"}, "--jobs needs a count from 1 to 256"},
      {{"--jobs", "257"}, "--jobs needs a count from 1 to 256"},
      {{"--jobs", "-1"}, "--jobs needs a count from 1 to 256"},
      {{"--jobs", "2x"}, "--jobs needs a count from 1 to 256"},
      {{"--jobs", "99999999999999999999"}, "--jobs needs a count from 1 to 256"},
      {{"--show-settings", "--full-check"},
       "--show-settings runs no update: it takes no --headless, --full-check or --jobs"},
      {{"--show-settings", "--headless"},
       "--show-settings runs no update: it takes no --headless, --full-check or --jobs"},
      {{"--help", "--nonsense"}, "unknown option --nonsense"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // Messages are compared whole, so rewording one breaks its row. Asking for help does not
    // excuse the rest of the line: "--help --nonsense" is still refused.
    EXPECT_EQ(ParseCommandLine(c.arguments).usageError, c.error);
  }
}

TEST(CommandLine, UsageNamesEveryOptionAndTheLog) {
  const std::string text = UsageText("/home/ann/.local/state/Tarnholt/launcher.log", "an X11 or Wayland display");
  for (const char* option : {"--headless", "--full-check", "--jobs N", "--show-settings", "--version", "--help"})
    EXPECT_NE(text.find(option), std::string::npos) << option;
  EXPECT_NE(text.find("/home/ann/.local/state/Tarnholt/launcher.log"), std::string::npos);
  EXPECT_NE(text.find("64"), std::string::npos);
  // An empty path means that no log is kept, and the text has to say so rather than leave a blank.
  EXPECT_NE(UsageText("", "").find("Run log: none"), std::string::npos);
  // A launcher refused by another one in its folder ends with 1, and says so.
  EXPECT_NE(text.find("1 start-up failure (settings, server\naddress, another launcher already running in this "
                      "folder)"),
            std::string::npos)
      << text;
}

// What the window needs is the system's to say: Windows needs no display server.
TEST(CommandLine, UsageNamesWhatTheWindowNeedsOnlyWhereItNeedsSomething) {
  EXPECT_NE(UsageText("", "an X11 or Wayland display").find("opens its window (an X11 or Wayland display is needed)"),
            std::string::npos);
  const std::string windows = UsageText("C:\\Users\\ann\\AppData\\Local\\Tarnholt\\launcher.log", "");
  // With nothing needed the sentence ends right after "window", without empty brackets; the line
  // break in the search proves that nothing follows.
  EXPECT_NE(windows.find("opens its window.\n"), std::string::npos) << windows;
  EXPECT_EQ(windows.find("X11"), std::string::npos) << windows;
}

}  // namespace
