// The run log: appended across runs, kept to its bound by one old copy, harmless
// when it cannot be written, one whole line per event from any thread.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <thread>

#include "Framework/MessageBox.h"
#include "Framework/RunLog.h"
#include "Core/RunLog.h"
#include "Tests/support/ScopedEnvironment.h"
#include "Tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadBytes;

std::string Text(const fs::path& path) {
  if (!fs::exists(path)) return "<missing>";
  const auto bytes = ReadBytes(path.string());
  return std::string(bytes.begin(), bytes.end());
}

// Closes the process's log when the test ends, whatever it opened.
struct ProcessLogScope {
  ~ProcessLogScope() { platform::OpenRunLog(""); }
};

TEST(BoundedLogFile, AppendsAcrossOpeningsAndCreatesItsFolders) {
  testing_support::TempFolder folder;
  const fs::path path = folder.Path() / "state/Tarnholt/launcher.log";
  {
    platform::BoundedLogFile log(path.string(), 1000);
    ASSERT_TRUE(log.Open());
    EXPECT_TRUE(log.Append("first run\n"));
  }
  platform::BoundedLogFile log(path.string(), 1000);
  EXPECT_TRUE(log.Append("second run\n"));
  EXPECT_EQ(Text(path), "first run\nsecond run\n");
  EXPECT_FALSE(fs::exists(path.string() + ".1"));
}

TEST(BoundedLogFile, RotatesToOneOldCopyAtItsBound) {
  testing_support::TempFolder folder;
  const fs::path path = folder.Path() / "launcher.log";
  const std::string old_copy = path.string() + ".1";
  platform::BoundedLogFile log(path.string(), 30);
  // Lines of 10 bytes: three fit, the fourth starts a new file.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(log.Append("line " + std::to_string(i) + "...\n"));
  EXPECT_EQ(Text(old_copy), "line 0...\nline 1...\nline 2...\n");
  EXPECT_EQ(Text(path), "line 3...\n");

  // The next rotation replaces the old copy: never more than two files.
  for (int i = 4; i < 7; ++i) ASSERT_TRUE(log.Append("line " + std::to_string(i) + "...\n"));
  EXPECT_EQ(Text(old_copy), "line 3...\nline 4...\nline 5...\n");
  EXPECT_EQ(Text(path), "line 6...\n");

  // A text longer than the bound goes whole into a file of its own.
  const std::string long_text(50, 'x');
  ASSERT_TRUE(log.Append(long_text));
  EXPECT_EQ(Text(path), long_text);
  EXPECT_EQ(Text(old_copy), "line 6...\n");

  // A file found over its bound at opening is rotated before the first append.
  platform::BoundedLogFile reopened(path.string(), 30);
  ASSERT_TRUE(reopened.Append("next run\n"));
  EXPECT_EQ(Text(path), "next run\n");
  EXPECT_EQ(Text(old_copy), long_text);
}

TEST(BoundedLogFile, ALogThatCannotBeWrittenOnlyReportsIt) {
  testing_support::TempFolder folder;
  // A folder that cannot be made (a file holds its place; even root cannot).
  testing_support::WriteBytes(folder / "state", "a file, not a folder");
  platform::BoundedLogFile blocked((folder.Path() / "state/Tarnholt/launcher.log").string(), 100);
  EXPECT_FALSE(blocked.Open());
  EXPECT_FALSE(blocked.Append("lost\n"));

  // A device that takes nothing.
  if (fs::exists("/dev/full")) {
    fs::create_symlink("/dev/full", folder.Path() / "full.log");
    platform::BoundedLogFile full((folder.Path() / "full.log").string(), 100);
    EXPECT_FALSE(full.Append("lost\n"));
  }

  // The process's log, opened there, swallows every event, boxes included.
  ProcessLogScope scope;
  platform::OpenRunLog((folder.Path() / "state/Tarnholt/launcher.log").string());
  EXPECT_FALSE(platform::RunLogOpen());
  platform::LogLine("an event");
  platform::MessageBoxRecorder boxes;
  platform::ShowMessageBox("text", "caption", platform::MessageIcon::Error);
  EXPECT_EQ(boxes.Boxes().size(), 1u);
}

TEST(ProcessRunLog, OneStampedLinePerEventFromEveryThreadWithBoxes) {
  testing_support::TempFolder folder;
  const fs::path path = folder.Path() / "launcher.log";
  ProcessLogScope scope;
  platform::OpenRunLog(path.string());
  ASSERT_TRUE(platform::RunLogOpen());

  platform::LogLine("two\nlines\r\nand a \x1b[2J escape");
  {
    platform::MessageBoxRecorder boxes;
    platform::ShowMessageBox("Hashes mismatch!", "data\\a.pak", platform::MessageIcon::Error);
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 50; ++i) platform::LogLine("thread " + std::to_string(t) + " event " + std::to_string(i));
    });
  }
  for (auto& thread : threads) thread.join();

  const std::string text = Text(path);
  const std::regex stamp(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} \[\d+\] )");
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  ASSERT_EQ(lines.size(), 2u + 4 * 50);
  for (const auto& line : lines) EXPECT_TRUE(std::regex_search(line, stamp)) << line;
  const auto body = [&](std::size_t i) { return std::regex_replace(lines[i], stamp, ""); };
  EXPECT_EQ(body(0), "two | lines | and a ?[2J escape");
  EXPECT_EQ(body(1), "message box \"data\\a.pak\": Hashes mismatch!");
  for (std::size_t i = 2; i < lines.size(); ++i)
    EXPECT_TRUE(std::regex_match(body(i), std::regex("thread [0-3] event [0-9]+"))) << lines[i];
}

// Support reads in the log whether the player's Start reached the game.
TEST(ProcessRunLog, TheGamesStartIsLoggedWithWhyItFailed) {
  testing_support::TempFolder folder;
  const fs::path path = folder.Path() / "launcher.log";
  ProcessLogScope scope;
  platform::OpenRunLog(path.string());
  run_log::GameStarted("/games/nordlicht/bin/nordlicht", "");
  run_log::GameStarted("/games/nordlicht/bin/missing", "No such file or directory");
  const std::string text = Text(path);
  EXPECT_NE(text.find("] game started: /games/nordlicht/bin/nordlicht\n"), std::string::npos) << text;
  EXPECT_NE(text.find("] game not started: /games/nordlicht/bin/missing: No such file or directory\n"),
            std::string::npos)
      << text;
}

TEST(ProcessRunLog, LivesInTheUsersStateFolderUnderTheGamesName) {
  testing_support::ScopedEnvironment environment;
  const struct {
    const char* xdg_state_home;  // null: unset
    const char* home;            // null: unset
    const char* game;
    const char* path;
  } cases[] = {
      {"/x/state", "/home/ann", "Tarnholt", "/x/state/Tarnholt/launcher.log"},
      {"/x/state/", "/home/ann", "Tarnholt", "/x/state/Tarnholt/launcher.log"},
      {nullptr, "/home/ann", "Tarnholt", "/home/ann/.local/state/Tarnholt/launcher.log"},
      {"", "/home/ann/", "Tarnholt", "/home/ann/.local/state/Tarnholt/launcher.log"},
      // A relative value is ignored, as the base directory specification says.
      {"relative/state", "/home/ann", "Tarnholt", "/home/ann/.local/state/Tarnholt/launcher.log"},
      // One folder, whatever the name holds.
      {"/s", "/h", "A/B\\C\nD", "/s/A_B_C_D/launcher.log"},
      {"/s", "/h", "..", "/s/launcher/launcher.log"},
      // A studio's product name: what either system refuses in a folder's name
      // is replaced, trailing dots and spaces are dropped.
      {"/s", "/h", "Emberfall: Ashes?", "/s/Emberfall_ Ashes_/launcher.log"},
      {"/s", "/h", "<Ember|Fall>*\"", "/s/_Ember_Fall___/launcher.log"},
      {"/s", "/h", "Emberfall. .", "/s/Emberfall/launcher.log"},
      {"/s", "/h", "Glühwürmchen", "/s/Glühwürmchen/launcher.log"},
      {"/s", "/h", "", "/s/launcher/launcher.log"},
      {nullptr, nullptr, "Tarnholt", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    if (c.xdg_state_home) environment.Set("XDG_STATE_HOME", c.xdg_state_home);
    else environment.Unset("XDG_STATE_HOME");
    if (c.home) environment.Set("HOME", c.home);
    else environment.Unset("HOME");
    EXPECT_EQ(platform::RunLogPath(c.game), c.path);
  }
}

}  // namespace
