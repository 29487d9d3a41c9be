// The headless launcher brings a real installation up to date from the reference
// server (PHP's built-in server with Server/router.php over what publish wrote), as
// a player's machine would: a fresh install, current installations, republished
// changes, repairs, flags, large files, batches and a self-update to a new
// launcher that then finishes the run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "Tests/e2e/RunProgram.h"
#include "Tests/support/Bzip2Data.h"
#include "Tests/support/ReferenceServer.h"
#include "Tests/support/ScopedEnvironment.h"
#include "Tests/support/TempFolder.h"


namespace {

namespace fs = std::filesystem;
using e2e::RunProgram;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

std::string ReadText(const fs::path& path) {
  const auto bytes = ReadBytes(path.string());
  return std::string(bytes.begin(), bytes.end());
}

// Deterministic bytes that bzip2 cannot shrink much.
std::string NoisyBytes(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  std::uint64_t state = 0x9E3779B97F4A7C15ull * (seed + 1);
  for (char& c : bytes) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    c = static_cast<char>((state * 0x2545F4914F6CDD1Dull) >> 56);  // xorshift64*: the high byte is good noise
  }
  return bytes;
}

class HeadlessLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The launchers these tests start keep their run logs here, not in the home
    // folder of whoever runs the tests.
    environment.Set("XDG_STATE_HOME", (root.Path() / "state").string());
    fs::create_directories(game / "game");
    WriteBytes(game / "game/tarnholt", "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/ran.marker\"\n");
    fs::permissions(game / "game/tarnholt", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    fs::create_directories(game / "Ünïcode dir" / "with space");
    WriteBytes(game / "Ünïcode dir/with space/ñame.dat", "non-ASCII names travel as UTF-8");
    WriteBytes(game / "settings.cfg", "volume=5\n");
    fs::create_directories(game / "data");
    WriteBytes(game / "data/level0.dat", NoisyBytes(2'000'000, 10));  // three bzip2 blocks
    for (int i = 0; i < 20; ++i) WriteBytes(game / ("data/small" + std::to_string(i) + ".txt"), "small file " + std::to_string(i));

    fs::create_directories(install);
    fs::copy_file(LAUNCHER_PATH, install / "launcher");
    Publish();
    server = std::make_unique<testing_support::ReferenceServer>(served);
    Configure(install / "launcher");
  }

  void Publish(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> argv = {PUBLISH_PATH, game.string(), served.string(), "--once", "settings.cfg",
                                     "--critical", "game/tarnholt"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    const auto result = RunProgram(argv);
    ASSERT_EQ(result.status, 0) << result.err;
  }

  void Configure(const fs::path& launcher, const std::string& news = "https://example.org/news") {
    const auto result = RunProgram({PACKSMITH_PATH, "settings", launcher.string(), "--news", news, "--server",
                                    server->BaseUrl(), "--shortcut", "Tarnholt", "--no-shortcut", "1", "--reserved",
                                    "0", "--game-exe", "game/tarnholt"});
    ASSERT_EQ(result.status, 0) << result.err;
  }

  e2e::ProgramResult Launch(std::vector<std::string> options = {}) {
    options.insert(options.begin(), (install / "launcher").string());
    options.insert(options.begin() + 1, "--headless");
    return RunProgram(options);
  }

  // The installation holds exactly the game as published (plus the launcher's own
  // files).
  void ExpectInstalledAsPublished() {
    EXPECT_EQ(e2e::Tree(install, {"launcher", "launcher.lock", "game/data.dat", "game/files.last.xml", "game/ran.marker"}),
              e2e::Tree(game, {}));
  }

  // Requests of a kind that PHP logged since `from` lines.
  int Requests(const std::string& pattern, std::size_t& from) {
    const std::string log = server->Log();
    int count = 0;
    std::size_t line_start = 0;
    std::size_t line_number = 0;
    for (std::size_t end; (end = log.find('\n', line_start)) != std::string::npos; line_start = end + 1) {
      if (line_number++ < from) continue;
      if (std::regex_search(log.substr(line_start, end - line_start), std::regex(pattern))) ++count;
    }
    from = line_number;
    return count;
  }

  testing_support::TempFolder root;
  testing_support::ScopedEnvironment environment;
  fs::path run_log = root.Path() / "state/Tarnholt/launcher.log";
  fs::path game = root.Path() / "game source";
  fs::path served = root.Path() / "served";
  fs::path install = root.Path() / "install folder";
  std::unique_ptr<testing_support::ReferenceServer> server;
};

TEST_F(HeadlessLauncherTest, AFreshInstallIsThePublishedGameAndASecondRunFindsItCurrent) {
  // A file whose copy is over 9 MiB, and more than 18 MiB of smaller ones.
  WriteBytes(game / "data/large.pak", NoisyBytes(9'700'000, 1));
  for (int i = 1; i < 7; ++i) WriteBytes(game / ("data/level" + std::to_string(i) + ".dat"), NoisyBytes(3'500'000, 10 + i));
  Publish();
  std::size_t log_line = 0;
  const auto first = Launch();
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  EXPECT_NE(first.out.find("Files are up to date"), std::string::npos) << first.out;
  EXPECT_EQ(first.err, "");
  ExpectInstalledAsPublished();
  // The large file travelled alone, by its object address (the only object GET:
  // its path was never asked for); the rest in batches of about 18 MiB.
  EXPECT_EQ(Requests("GET /objects/[0-9a-f]{64}\\.bz2", log_line), 1) << server->Log();
  log_line = 0;
  EXPECT_EQ(Requests("GET /data/large\\.pak\\.bz2", log_line), 0) << server->Log();
  log_line = 0;
  EXPECT_EQ(Requests("POST /download\\.php", log_line), 2);

  // The game runs from its installed copy.
  const auto game_run = RunProgram({(install / "game/tarnholt").string(), "--from-test"});
  EXPECT_EQ(game_run.status, 0);
  EXPECT_EQ(ReadText(install / "game/ran.marker"), "--from-test\n");

  // In the player's language, as the window would show it.
  WriteBytes(install / "game/ULang.dat", "100\r\n");
  const auto portuguese = Launch();
  EXPECT_EQ(portuguese.status, 0) << portuguese.err;
  EXPECT_NE(portuguese.out.find("Os arquivos est\xC3\xA3o atualizados"), std::string::npos) << portuguese.out;
  std::filesystem::remove(install / "game/ULang.dat");
  Requests(".", log_line);

  // Again: only the list is requested and nothing is recorded anew.
  const auto recorded = fs::last_write_time(install / "game/data.dat");
  const auto second = Launch();
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(Requests("GET|POST", log_line), 1);
  EXPECT_EQ(fs::last_write_time(install / "game/data.dat"), recorded);
}

TEST_F(HeadlessLauncherTest, RepublishedChangesAreAllThatIsFetched) {
  ASSERT_EQ(Launch().status, 0);
  const auto untouched_before = fs::last_write_time(install / "data/level0.dat");
  WriteBytes(game / "data/small3.txt", "changed by the studio");
  WriteBytes(game / "data/new file.txt", "new");
  Publish();

  std::size_t log_line = 0;
  Requests(".", log_line);
  const auto result = Launch();
  EXPECT_EQ(result.status, 0) << result.err;
  ExpectInstalledAsPublished();
  EXPECT_EQ(Requests("POST /download\\.php", log_line), 1);
  EXPECT_EQ(fs::last_write_time(install / "data/level0.dat"), untouched_before);
  EXPECT_NE(result.out.find("Downloading data/small3.txt"), std::string::npos) << result.out;
}

TEST_F(HeadlessLauncherTest, ChecksRepairWhatTheirModeLooksAt) {
  ASSERT_EQ(Launch().status, 0);
  // Same sizes, other bytes: only a digest notices.
  WriteBytes(install / "data/small5.txt", "SMALL FILE 5");
  WriteBytes(install / "game/tarnholt", std::string(ReadText(install / "game/tarnholt").size(), '#'));
  WriteBytes(install / "settings.cfg", "volume=11\n");

  // Timestamp mode trusts the old file, but hashes the critical game.
  EXPECT_EQ(Launch().status, 0);
  EXPECT_EQ(ReadText(install / "data/small5.txt"), "SMALL FILE 5");
  EXPECT_EQ(ReadText(install / "game/tarnholt"), ReadText(game / "game/tarnholt"));

  // A full check repairs it; the player's `once` file stays.
  const auto full = Launch({"--full-check"});
  EXPECT_EQ(full.status, 0) << full.err;
  EXPECT_EQ(ReadText(install / "data/small5.txt"), "small file 5");
  EXPECT_EQ(ReadText(install / "settings.cfg"), "volume=11\n");
}

TEST_F(HeadlessLauncherTest, StatusesTellWhatHappened) {
  // A server whose list is not a list.
  const std::string list = ReadText(served / "files.xml");
  WriteBytes(served / "files.xml", "<html>gone</html");
  auto result = Launch();
  EXPECT_EQ(result.status, 2) << result.out << result.err;
  EXPECT_NE(result.err.find("Error in XML file!"), std::string::npos) << result.err;
  WriteBytes(served / "files.xml", list);

  // A copy that the server has lost: the download stage fails, nothing is
  // recorded, and the next start repairs the installation.
  Publish();
  fs::remove(served / "data/small7.txt.bz2");
  result = Launch();
  EXPECT_EQ(result.status, 3) << result.out << result.err;
  EXPECT_NE(result.err.find("data\\small7.txt"), std::string::npos) << result.err;
  // The box's second line stays a line of its own, indented under the first.
  EXPECT_NE(result.err.find("data\\small7.txt\n  Path is case-sensitive - try to correct it."), std::string::npos)
      << result.err;
  EXPECT_FALSE(fs::exists(install / "game/data.dat"));
  Publish();
  EXPECT_EQ(Launch().status, 0);
  ExpectInstalledAsPublished();

}

// A server that answers the list with an error page (status 200) or an empty
// list gives no release: the run is refused with status 2 and says why, and the
// installation, data.dat and the kept list stay as they were.
TEST_F(HeadlessLauncherTest, AListThatNamesNoFileTakesNothingAway) {
  ASSERT_EQ(Launch().status, 0);
  const std::string list = ReadText(served / "files.xml");
  const std::string stored = ReadText(install / "game/data.dat");
  const auto installed = e2e::Tree(install, {"launcher.lock"});
  const struct {
    const char* body;
    const char* says;
  } cases[] = {
      {"<Error/>", "not a list of files: its document element is <Error>"},
      {"<Error><Code>NoSuchKey</Code><Message>gone</Message></Error>", "its document element is <Error>"},
      {"<?xml version=\"1.0\"?>\n<files>\n</files>\n", "The list names no file of the game"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    WriteBytes(served / "files.xml", c.body);
    const auto result = Launch();
    EXPECT_EQ(result.status, 2) << result.out << result.err;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    EXPECT_EQ(result.out.find("Files are up to date"), std::string::npos) << result.out;
    EXPECT_EQ(e2e::Tree(install, {"launcher.lock"}), installed);
    EXPECT_EQ(ReadText(install / "game/data.dat"), stored);
    EXPECT_EQ(ReadText(install / "game/files.last.xml"), list);
  }
}

// The launcher without a window loads none of the window's libraries (the loader
// names every library it maps, linked or opened later, under LD_DEBUG=libs); the
// windowed path loads them when it opens its window system, here to find no
// display.
TEST_F(HeadlessLauncherTest, OnlyTheWindowedPathLoadsTheWindowsLibraries) {
  environment.Set("LD_DEBUG", "libs");
  const auto headless = Launch();
  EXPECT_EQ(headless.status, 0) << headless.out << headless.err;
  for (const char* library : {"libSDL2", "libX11", "libxcb", "libfreetype", "libwayland"}) {
    EXPECT_EQ(headless.err.find(library), std::string::npos) << library << " was loaded without a window";
  }

  environment.Unset("DISPLAY");
  environment.Unset("WAYLAND_DISPLAY");
  const auto windowed = RunProgram({(install / "launcher").string()});
  EXPECT_EQ(windowed.status, 1) << windowed.err;
  EXPECT_NE(windowed.err.find("libSDL2-2.0.so.0"), std::string::npos) << windowed.err;
  EXPECT_NE(windowed.err.find("libSDL2_ttf-2.0.so.0"), std::string::npos) << windowed.err;
  EXPECT_NE(windowed.err.find("cannot open the window: no display to open a window on"), std::string::npos)
      << windowed.err;
}

TEST_F(HeadlessLauncherTest, UsageErrorsHaveTheirOwnStatusAndVersionAndHelpAnswer) {
  // A usage error is told apart from a run that failed (status 2).
  const std::string launcher = (install / "launcher").string();
  const struct {
    std::vector<std::string> options;
    const char* message;
  } usage_errors[] = {
      {{"--fast"}, "unknown option --fast"},
      {{"--headless", "--jobs"}, "--jobs needs a count from 1 to 256"},
      {{"--headless", "--jobs=x"}, "--jobs needs a count from 1 to 256"},
      {{"--version", "extra"}, "unknown option extra"},
  };
  for (const auto& c : usage_errors) {
    std::vector<std::string> argv = {launcher};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    const auto result = RunProgram(argv);
    EXPECT_EQ(result.status, 64) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("usage: launcher"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
  }

  const auto version = RunProgram({launcher, "--version"});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, "Tarnholt launcher " LAUNCHER_VERSION "\n");
  EXPECT_TRUE(std::regex_match(std::string(LAUNCHER_VERSION), std::regex("[0-9]+\\.[0-9]+\\.[0-9]+")));

  // Help names every option and where the run log is kept: under XDG_STATE_HOME,
  // else under the home folder's .local/state.
  environment.Set("XDG_STATE_HOME", (root.Path() / "state").string());
  auto help = RunProgram({launcher, "--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--headless", "--full-check", "--jobs", "--show-settings", "--version", "--help"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  EXPECT_NE(help.out.find((root.Path() / "state/Tarnholt/launcher.log").string()), std::string::npos) << help.out;
  environment.Unset("XDG_STATE_HOME");
  environment.Set("HOME", (root.Path() / "home").string());
  help = RunProgram({launcher, "--help"});
  EXPECT_NE(help.out.find((root.Path() / "home/.local/state/Tarnholt/launcher.log").string()), std::string::npos)
      << help.out;
}

// The lines of the run log that match `pattern`, in order.
std::vector<std::string> LogLines(const std::string& log, const std::string& pattern) {
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = log.substr(start, end - start);
    if (std::regex_search(line, std::regex(pattern))) lines.push_back(line);
  }
  return lines;
}

TEST_F(HeadlessLauncherTest, EveryRunTellsItsLogWhatItDidAndWhatWentWrong) {
  // A fresh install.
  auto result = Launch({"--jobs", "2"});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  std::string log = ReadText(run_log);
  const std::string list_size = std::to_string(fs::file_size(served / "files.xml"));
  const std::string level0_size = std::to_string(fs::file_size(served / "data/level0.dat.bz2"));
  const auto with_commas = [](std::string digits) {
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
  };
  const std::string files = std::to_string(e2e::Tree(game, {}).size());
  // In the order they happened, each line stamped with the time and process.
  const std::vector<std::string> expected = {
      "---- launcher " LAUNCHER_VERSION " started \\(headless\\) in .*install folder/, options: --headless --jobs 2$",
      "update run: normal check, server " + server->BaseUrl() + ", 2 decoder thread\\(s\\)$",
      "list files.xml: " + with_commas(list_size) + " bytes in [0-9]+\\.[0-9]{2} s$",
      "check: " + files + " file\\(s\\) to fetch, [0-9,]+ bytes in [0-9.]+ s$",
      "fetched data\\\\level0\\.dat: " + with_commas(level0_size) + " bytes compressed$",
      "download: " + files + " file\\(s\\) written, [0-9,]+ bytes received in [0-9.]+ s$",
      "update run ended after [0-9.]+ s, status line: \"Files are up to date, You may start the game\"$",
      "launcher ended, exit status 0$",
  };
  std::size_t at = 0;
  for (const auto& pattern : expected) {
    const std::regex line("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} \\[\\d+\\] " + pattern);
    std::smatch match;
    const std::string rest = log.substr(at);
    bool found = false;
    for (std::size_t start = 0, end; (end = rest.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string candidate = rest.substr(start, end - start);
      if (std::regex_search(candidate, line)) {
        at += end + 1;
        found = true;
        break;
      }
    }
    EXPECT_TRUE(found) << pattern << "\n" << log;
  }
  EXPECT_EQ(LogLines(log, "\\] fetched ").size(), e2e::Tree(game, {}).size()) << log;

  // A run that fails: the box the player saw and the end's reason are there.
  Publish();
  fs::remove(served / "data/small7.txt.bz2");
  WriteBytes(install / "data/small7.txt", "damaged");
  result = Launch({"--full-check"});
  ASSERT_EQ(result.status, 3) << result.out << result.err;
  log = ReadText(run_log);
  EXPECT_EQ(LogLines(log, "started \\(headless\\)").size(), 2u);
  EXPECT_EQ(LogLines(log, "update run: full check").size(), 1u);
  EXPECT_EQ(LogLines(log, "message box \"Unable to download...\": .*data\\\\small7\\.txt").size(), 1u) << log;
  EXPECT_EQ(LogLines(log, "download failed: ").size(), 1u) << log;
  EXPECT_EQ(LogLines(log, "launcher ends: the download stage failed, exit status 3$").size(), 1u) << log;
  EXPECT_EQ(log.back(), '\n');

  // A state folder that cannot hold the log changes nothing for the run.
  Publish();
  WriteBytes(root.Path() / "not a folder", "a file");
  environment.Set("XDG_STATE_HOME", (root.Path() / "not a folder").string());
  result = Launch({"--full-check"});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(result.err, "");
  ExpectInstalledAsPublished();
}

TEST_F(HeadlessLauncherTest, EitherDecoderInstallsTheGame) {
  // One job (no decoder thread) for a fresh install, three decoder threads for a repair.
  auto result = Launch({"--jobs", "1"});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  ExpectInstalledAsPublished();
  WriteBytes(install / "data/level0.dat", "damaged");
  result = Launch({"--full-check", "--jobs=3"});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  ExpectInstalledAsPublished();

  for (const char* count : {"0", "many", "257"}) {
    result = RunProgram({(install / "launcher").string(), "--headless", "--jobs", count});
    EXPECT_EQ(result.status, 64) << count;
    EXPECT_NE(result.err.find("--jobs needs a count from 1 to 256"), std::string::npos) << result.err;
  }
}

TEST_F(HeadlessLauncherTest, ANewLauncherReplacesTheRunningOneAndFinishesTheRun) {
  // The studio publishes a launcher that differs from the installed one.
  const fs::path new_launcher = root.Path() / "launcher";
  fs::copy_file(install / "launcher", new_launcher);
  Configure(new_launcher, "https://example.org/news-of-the-new-launcher");
  Publish({"--self", new_launcher.string()});

  // The replaced launcher's output and its successor's go to one file.
  const fs::path output = root.Path() / "output.txt";
  const int status = e2e::RunProgramIntoFile({(install / "launcher").string(), "--headless"}, output.string());
  ASSERT_NE(status, -1) << ReadText(output);
  EXPECT_EQ(status, 4) << ReadText(output);

  // The script waits for the old launcher, swaps in the new one and starts it,
  // which brings the game up to date.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (std::chrono::steady_clock::now() < deadline &&
         (fs::exists(install / "update.sh") || !fs::exists(install / "game/data.dat")))
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(fs::exists(install / "update.sh"));
  EXPECT_FALSE(fs::exists(install / "launcher.new"));
  EXPECT_EQ(ReadText(install / "launcher"), ReadText(new_launcher));
  EXPECT_TRUE(fs::status(install / "launcher").permissions() == (fs::status(new_launcher).permissions()) ||
              (fs::status(install / "launcher").permissions() & fs::perms::owner_exec) != fs::perms::none);
  ExpectInstalledAsPublished();
  EXPECT_NE(ReadText(output).find("Files are up to date"), std::string::npos) << ReadText(output);

  // The new launcher is current: a run ends up to date without replacing anything.
  const auto again = Launch();
  EXPECT_EQ(again.status, 0) << again.out << again.err;
}

TEST_F(HeadlessLauncherTest, AReleaseThatDropsFilesTakesThemOffTheInstallation) {
  ASSERT_EQ(Launch().status, 0);
  EXPECT_EQ(ReadText(install / "game/files.last.xml"), ReadText(served / "files.xml"));

  // The next release drops a file, a whole folder, the once file and a file the
  // player has changed meanwhile.
  fs::remove(game / "data/small3.txt");
  fs::remove_all(game / "Ünïcode dir");
  fs::remove(game / "settings.cfg");
  fs::remove(game / "data/small4.txt");
  WriteBytes(install / "data/small4.txt", "the player's own version");
  const auto published =
      RunProgram({PUBLISH_PATH, game.string(), served.string(), "--critical", "game/tarnholt"});  // no once file now
  ASSERT_EQ(published.status, 0) << published.err;
  const auto result = Launch();
  ASSERT_EQ(result.status, 0) << result.out << result.err;

  EXPECT_FALSE(fs::exists(install / "data/small3.txt"));
  EXPECT_FALSE(fs::exists(install / "Ünïcode dir"));
  EXPECT_EQ(ReadText(install / "settings.cfg"), "volume=5\n");
  EXPECT_EQ(ReadText(install / "data/small4.txt"), "the player's own version");
  EXPECT_EQ(e2e::Tree(install, {"launcher", "launcher.lock", "game/data.dat", "game/files.last.xml", "settings.cfg",
                           "data/small4.txt"}),
            e2e::Tree(game, {}));
  EXPECT_EQ(ReadText(install / "game/files.last.xml"), ReadText(served / "files.xml"));

  // The run log says what went and what stayed.
  const std::string log = ReadText(run_log);
  EXPECT_EQ(LogLines(log, "no longer listed: \"data\\\\small3\\.txt\" removed$").size(), 1u) << log;
  EXPECT_EQ(LogLines(log, "removed the emptied folder \"Ünïcode dir\"$").size(), 1u) << log;
  EXPECT_EQ(LogLines(log, "no longer listed: \"settings\\.cfg\" kept: it is a once file$").size(), 1u) << log;
  EXPECT_EQ(LogLines(log, "no longer listed: \"data\\\\small4\\.txt\" kept: it was changed").size(), 1u) << log;
}

}  // namespace
