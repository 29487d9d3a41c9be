// The Windows launcher.exe, headless under Wine, brings a real installation up to
// date as the Linux launcher does: branded by the native packsmith, the game
// published by the native publish and served by the reference server (or, for a
// cut transfer, by the in-process test server). A fresh install byte for byte in a
// folder whose path holds spaces and non-ASCII letters, a second run that fetches
// only the list, a repair by full check, a cut transfer that keeps the old file, the
// self-update through update.bat, listed names that Windows cannot hold or that name
// the launcher's own files in any letter case, paths mixing separators, long names,
// a read-only dropped file and what a killed first install left.
//
// Run by scripts/windows-test.sh, which names the Windows launcher.exe in
// LAUNCHER_WINDOWS_EXE and gives Wine its prefix (WINEPREFIX); skipped without them.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <signal.h>
#include <sys/wait.h>

#include "Tests/e2e/RunProgram.h"
#include "Tests/support/Bzip2Data.h"
#include "Tests/support/HttpTestServer.h"
#include "Tests/support/ReferenceServer.h"
#include "Tests/support/TempFolder.h"
#include "Tests/support/TestCertificates.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadBytes;
using testing_support::WriteBytes;
using e2e::Environment;
using e2e::ProgramOnPath;

std::string ReadText(const fs::path& path) {
  const auto bytes = ReadBytes(path.string());
  return std::string(bytes.begin(), bytes.end());
}

// A command found on PATH (the programs are started without a shell).
class WineHeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Environment("LAUNCHER_WINDOWS_EXE").empty() || Environment("WINEPREFIX").empty()) {
      GTEST_SKIP() << "no Windows launcher.exe named in LAUNCHER_WINDOWS_EXE and no WINEPREFIX "
                      "(scripts/windows-test.sh runs these)";
    }
    wine = ProgramOnPath("wine");
    ASSERT_FALSE(wine.empty()) << "wine is not on PATH";
    fs::create_directories(game / "game");
    WriteBytes(game / "game/tarnholt.exe", "MZ stands in for the game");
    fs::create_directories(game / "Ünïcode dir" / "with space");
    WriteBytes(game / "Ünïcode dir/with space/ñame.dat", "non-ASCII names travel as UTF-8");
    fs::create_directories(game / "data");
    WriteBytes(game / "data/level0.dat", testing_support::VariedContent(300'000, 3));
    for (int i = 0; i < 4; ++i) WriteBytes(game / ("data/small" + std::to_string(i) + ".txt"), "small file " + std::to_string(i));

    fs::create_directories(install);
    fs::copy_file(Environment("LAUNCHER_WINDOWS_EXE"), install / "launcher.exe");
    Publish();
    server = std::make_unique<testing_support::ReferenceServer>(served);
    Configure(install / "launcher.exe", server->BaseUrl());
  }

  void Publish(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> argv = {PUBLISH_PATH, game.string(), served.string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    const auto result = e2e::RunProgram(argv);
    ASSERT_EQ(result.status, 0) << result.err;
  }

  static void Configure(const fs::path& launcher, const std::string& server_address,
                        const std::string& news = "https://example.org/news") {
    const auto result =
        e2e::RunProgram({PACKSMITH_PATH, "settings", launcher.string(), "--news", news, "--server", server_address,
                         "--shortcut", "Tarnholt", "--no-shortcut", "1", "--reserved", "0", "--game-exe",
                         "game/tarnholt.exe"});
    ASSERT_EQ(result.status, 0) << result.err;
  }

  // `wine launcher.exe --headless OPTIONS`, its output in pipes' stead in files.
  e2e::ProgramResult Launch(const std::vector<std::string>& options = {}) {
    std::vector<std::string> argv = {wine, (install / "launcher.exe").string(), "--headless"};
    argv.insert(argv.end(), options.begin(), options.end());
    return e2e::RunProgram(argv);
  }

  // A new launcher, this one branded with another news address, published first
  // in the list as `listed_name`. Returns its path.
  fs::path PublishNewLauncher(const std::string& listed_name) {
    const fs::path new_launcher = root.Path() / "new launcher" / listed_name;
    fs::create_directories(new_launcher.parent_path());
    fs::remove(new_launcher);
    fs::copy_file(Environment("LAUNCHER_WINDOWS_EXE"), new_launcher);
    Configure(new_launcher, server->BaseUrl(), "https://example.org/news-of-the-new-launcher");
    Publish({"--self", new_launcher.string()});
    return new_launcher;
  }

  // Waits until `done` holds, then until every program in Wine has ended; ends
  // them all when `done` does not hold within 90 s.
  template <typename Condition>
  static void WaitInWine(Condition done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (std::chrono::steady_clock::now() < deadline && !done())
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (!done()) EndEveryWineProgram();
    e2e::RunProgram({ProgramOnPath("wineserver"), "-w"});
  }

  // Waits until the update script has ended and the launcher it started has
  // recorded the game's stored time.
  void WaitForTheSuccessor() {
    WaitInWine([this] { return !fs::exists(install / "update.bat") && fs::exists(install / "game/data.dat"); });
  }

  // Ends every program running in the Wine prefix.
  static void EndEveryWineProgram() { e2e::RunProgram({ProgramOnPath("wineserver"), "-k"}); }

  // The files in the installation folder whose names equal `name` but for the
  // letter case of ASCII letters.
  std::vector<fs::path> FilesNamedLike(const std::string& name) {
    const auto lower = [](std::string text) {
      for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return text;
    };
    std::vector<fs::path> found;
    for (const auto& item : fs::directory_iterator(install))
      if (lower(item.path().filename().string()) == lower(name)) found.push_back(item.path());
    return found;
  }

  // The installation holds exactly the game as published, plus the launcher's own
  // files.
  void ExpectInstalledAsPublished() {
    EXPECT_EQ(e2e::Tree(install, {"launcher.exe", "launcher.lock", "game/data.dat", "game/files.last.xml"}), e2e::Tree(game, {}));
  }

  // Renames the published `plain` (a path of the list) to `listed` in the served
  // list and moves its served copy along ("\\" and "/" both separate folders in the
  // copy's address): how a list made by other means than publish is made.
  void ListUnder(const std::string& plain, const std::string& listed) {
    std::string list = ReadText(served / "files.xml");
    const std::size_t at = list.find("path=\"" + plain + "\"");
    ASSERT_NE(at, std::string::npos) << list;
    list.replace(at + 6, plain.size(), listed);
    WriteBytes(served / "files.xml", list);
    std::string served_name = listed + ".bz2";
    for (char& c : served_name) c = c == '\\' ? '/' : c;
    std::string plain_name = plain + ".bz2";
    for (char& c : plain_name) c = c == '\\' ? '/' : c;
    fs::create_directories((served / served_name).parent_path());
    fs::rename(served / plain_name, served / served_name);
  }

  // The pattern of the request for the listed launcher: a GET of its object address.
  std::string LauncherRequest() const {
    const std::string list = ReadText(served / "files.xml");
    std::smatch found;
    if (!std::regex_search(list, found, std::regex("<self [^>]*object=\"(objects/[0-9a-f]{64})\\.bz2\""))) {
      ADD_FAILURE() << "the list names no object for the launcher:\n" << list;
      return "no launcher object";
    }
    return "GET /" + found[1].str() + "\\.bz2";
  }

  // Requests in the reference server's log since line `from`, matching `pattern`;
  // `from` moves past them.
  int Requests(const std::string& pattern, std::size_t& from) {
    const std::string log = server->Log();
    int count = 0;
    std::size_t line_number = 0;
    for (std::size_t start = 0, end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
      if (line_number++ < from) continue;
      if (std::regex_search(log.substr(start, end - start), std::regex(pattern))) ++count;
    }
    from = line_number;
    return count;
  }

  testing_support::TempFolder root;
  std::string wine;
  fs::path game = root.Path() / "game source";
  fs::path served = root.Path() / "served";
  // Spaces and non-ASCII letters in the installation's own path.
  fs::path install = root.Path() / "Spiele Ünïcode" / "install folder ñ";
  std::unique_ptr<testing_support::ReferenceServer> server;
};

TEST_F(WineHeadlessTest, AFreshInstallASecondRunAndARepairByFullCheck) {
  std::size_t log_line = 0;
  const auto first = Launch();
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  EXPECT_NE(first.out.find("Files are up to date"), std::string::npos) << first.out;
  EXPECT_EQ(first.err, "");
  ExpectInstalledAsPublished();
  EXPECT_TRUE(fs::exists(install / "game/data.dat"));
  EXPECT_GE(Requests("POST /download\\.php", log_line), 1) << server->Log();

  // Again: only the list is requested and nothing is recorded anew.
  const auto recorded = fs::last_write_time(install / "game/data.dat");
  const auto second = Launch();
  EXPECT_EQ(second.status, 0) << second.out << second.err;
  EXPECT_EQ(Requests("GET|POST", log_line), 1) << server->Log();
  EXPECT_EQ(fs::last_write_time(install / "game/data.dat"), recorded);

  // Same size, other bytes: the timestamps do not notice, a full check repairs.
  WriteBytes(install / "data/small2.txt", "SMALL FILE 2");
  WriteBytes(install / "Ünïcode dir/with space/ñame.dat", "NON-ASCII NAMES TRAVEL AS UTF-8");
  const auto full = Launch({"--full-check"});
  EXPECT_EQ(full.status, 0) << full.out << full.err;
  EXPECT_EQ(Requests("POST /download\\.php", log_line), 1) << server->Log();
  ExpectInstalledAsPublished();
}

// A release signed by the native publish installs under a launcher.exe that trusts
// the key; a signature changed on the way is refused before anything is fetched.
TEST_F(WineHeadlessTest, ASignedReleaseInstallsAndAChangedSignatureIsRefused) {
  const fs::path key = root.Path() / "keys" / "release.key";
  fs::create_directories(key.parent_path());
  auto result = e2e::RunProgram({PUBLISH_PATH, "keygen", key.string()});
  ASSERT_EQ(result.status, 0) << result.err;
  Publish({"--sign", key.string()});
  result = e2e::RunProgram({PACKSMITH_PATH, "keys", (install / "launcher.exe").string(), key.string() + ".pub"});
  ASSERT_EQ(result.status, 0) << result.err;

  result = Launch();
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(ReadText(install / "data/level0.dat"), ReadText(game / "data/level0.dat"));

  WriteBytes(game / "data/small0.txt", "small file 0, second release");
  Publish({"--sign", key.string()});
  std::string signature = ReadText(served / "files.xml.sig");
  // One hexadecimal digit of the signature's value, still well-formed.
  const std::size_t digit = signature.rfind("\nsignature ") + 11;
  ASSERT_LT(digit, signature.size());
  signature[digit] = signature[digit] == '0' ? '1' : '0';
  WriteBytes(served / "files.xml.sig", signature);
  result = Launch();
  EXPECT_EQ(result.status, 2) << result.out << result.err;
  EXPECT_NE(result.err.find("the signature does not match files.xml"), std::string::npos) << result.err;
  EXPECT_EQ(ReadText(install / "data/small0.txt"), "small file 0");
}

// A launcher.exe signed after branding (its resource bundle lies before the
// signature) still reads its settings and brings the game up to date.
TEST_F(WineHeadlessTest, ASignedLauncherReadsItsResourcesAndUpdatesTheGame) {
  testing_support::TestCertificateAuthority authority("Tarnholt Test Code Signing CA");
  const auto signer = authority.IssueCodeSigningCertificate("Tarnholt Studio");
  auto result = e2e::RunProgram({PACKSMITH_PATH, "sign", (install / "launcher.exe").string(), "--cert",
                                 signer.certificatePath, "--key", signer.keyPath});
  ASSERT_EQ(result.status, 0) << result.err;
  ASSERT_EQ(e2e::RunProgram({"/usr/bin/osslsigncode", "verify", "-in", (install / "launcher.exe").string(), "-CAfile",
                             authority.CertificatePath()})
                .status,
            0);
  result = e2e::RunProgram({wine, (install / "launcher.exe").string(), "--show-settings"});
  EXPECT_NE(result.out.find(server->BaseUrl()), std::string::npos) << result.out << result.err;
  result = Launch();
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  ExpectInstalledAsPublished();
}

TEST_F(WineHeadlessTest, ACutTransferKeepsTheOldFileAndTheNextRunRepairs) {
  ASSERT_EQ(Launch().status, 0);
  const std::string old_level = ReadText(install / "data/level0.dat");
  WriteBytes(game / "data/level0.dat", testing_support::VariedContent(300'000, 4));
  Publish();

  // A server that serves the list and cuts every batch in the middle.
  testing_support::HttpTestServer cutting;
  cutting.Serve("/files.xml", ReadText(served / "files.xml"));
  cutting.ServeBatches("/download.php", [&](const std::vector<std::string>& names) {
    std::string reply;
    for (std::string name : names) {  // the copies' names, "\\" between folders
      for (char& c : name) c = c == '\\' ? '/' : c;
      reply += ReadText(served / name);
    }
    return testing_support::TestReply{.body = reply, .dropAfter = reply.size() / 2};
  });
  Configure(install / "launcher.exe", cutting.BaseUrl());
  const auto cut = Launch();
  EXPECT_EQ(cut.status, 3) << cut.out << cut.err;
  EXPECT_NE(cut.err.find("transfer closed with "), std::string::npos) << cut.err;
  ASSERT_FALSE(cutting.Batches().empty());

  EXPECT_EQ(ReadText(install / "data/level0.dat"), old_level);
  for (const auto& item : fs::recursive_directory_iterator(install))
    EXPECT_FALSE(item.path().filename().string().ends_with(".tmp")) << item.path();

  Configure(install / "launcher.exe", server->BaseUrl());
  const auto repaired = Launch();
  EXPECT_EQ(repaired.status, 0) << repaired.out << repaired.err;
  ExpectInstalledAsPublished();
}

TEST_F(WineHeadlessTest, ANewLauncherReplacesTheRunningOneThroughUpdateBatAndFinishesTheRun) {
  const fs::path new_launcher = root.Path() / "launcher.exe";
  fs::copy_file(install / "launcher.exe", new_launcher);
  Configure(new_launcher, server->BaseUrl(), "https://example.org/news-of-the-new-launcher");
  Publish({"--self", new_launcher.string()});

  // The replaced launcher's output and its successor's go to one file.
  const fs::path output = root.Path() / "output.txt";
  const int status =
      e2e::RunProgramIntoFile({wine, (install / "launcher.exe").string(), "--headless"}, output.string());
  EXPECT_EQ(status, 4) << ReadText(output);

  // update.bat waits for the old launcher, swaps in the new one and starts it,
  // which brings the game up to date and removes the script.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (std::chrono::steady_clock::now() < deadline &&
         (fs::exists(install / "update.bat") || !fs::exists(install / "game/data.dat")))
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(fs::exists(install / "update.bat"));
  EXPECT_FALSE(fs::exists(install / "launcher.exe.new"));
  EXPECT_EQ(ReadText(install / "launcher.exe"), ReadText(new_launcher));
  ExpectInstalledAsPublished();

  // The new launcher is current: a run ends up to date without replacing anything.
  const auto again = Launch();
  EXPECT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_FALSE(fs::exists(install / "update.bat"));
}

// A launcher whose file or folder would trip a plain delete-and-rename: the new
// launcher takes the old one's place all the same, the successor's run follows on
// the same output, and nothing of the script shows there.
TEST_F(WineHeadlessTest, ANewLauncherTakesTheOldOnesPlaceWhateverItsFileAndFolderAreLike) {
  const struct {
    const char* name;
    const char* folder;   // the installation folder, under the test's root
    const char* running;  // the running launcher's file name
    const char* listed;   // the new launcher's name in the list
    bool readOnly;        // the running launcher's file is read-only (attrib +r)
  } cases[] = {
      {"a read-only launcher", "read-only", "launcher.exe", "launcher.exe", true},
      {"a defined variable's %NAME% in the folder's path", "100%PATH%dir", "launcher.exe", "launcher.exe", false},
      {"started under another letter case", "letter case", "LAUNCHER.EXE", "launcher.exe", false},
      {"a name with non-ASCII letters", "non-ASCII", "L\xC3\xA4nder.exe", "L\xC3\xA4nder.exe", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    install = root.Path() / "cases" / c.folder;
    fs::create_directories(install);
    fs::copy_file(Environment("LAUNCHER_WINDOWS_EXE"), install / c.running);
    Configure(install / c.running, server->BaseUrl());
    // Wine shows a file without write permission as read-only, as attrib +r makes it.
    if (c.readOnly) fs::permissions(install / c.running, fs::perms::all & ~fs::perms::owner_write & ~fs::perms::group_write & ~fs::perms::others_write);
    const fs::path new_launcher = PublishNewLauncher(c.listed);

    const fs::path output = root.Path() / (std::string(c.folder) + ".out");
    const int status = e2e::RunProgramIntoFile({wine, (install / c.running).string(), "--headless"}, output.string());
    EXPECT_EQ(status, 4) << ReadText(output);
    WaitForTheSuccessor();
    EXPECT_FALSE(fs::exists(install / "update.bat"));
    EXPECT_FALSE(fs::exists(install / (std::string(c.listed) + ".new")));
    const std::vector<fs::path> launchers = FilesNamedLike(c.listed);
    ASSERT_EQ(launchers.size(), 1u);
    EXPECT_EQ(ReadText(launchers.front()), ReadText(new_launcher));
    std::set<std::string> own_files = {"launcher.lock", "game/data.dat", "game/files.last.xml"};
    own_files.insert(launchers.front().filename().string());
    EXPECT_EQ(e2e::Tree(install, own_files), e2e::Tree(game, {}));

    const std::string shown = ReadText(output);
    EXPECT_NE(shown.find("Files are up to date"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("code page"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Error"), std::string::npos) << shown;
  }
}

// A program holding the new launcher open while the script runs (a virus scanner
// reading a fresh executable) keeps it from taking the old one's place: the old
// launcher stays and nothing starts again; the next start says what stood in the
// way, once, and brings the game up to date; a later start, the file free again,
// puts the new launcher in place without downloading it again.
TEST_F(WineHeadlessTest, ANewLauncherHeldOpenLeavesTheOldOneInPlaceAndALaterStartSwapsItIn) {
  const std::string old_launcher = ReadText(install / "launcher.exe");
  const fs::path new_launcher = PublishNewLauncher("launcher.exe");
  std::size_t log_line = 0;
  const fs::path output = root.Path() / "output.txt";
  EXPECT_EQ(e2e::RunProgramIntoFile({wine, (install / "launcher.exe").string(), "--headless"}, output.string()), 4);
  EXPECT_EQ(Requests(LauncherRequest(), log_line), 1) << server->Log();
  // cmd's input redirection opens the file without letting it be renamed, and
  // keeps it open while ping runs.
  const pid_t holder = e2e::StartQuietly(
      {"/bin/sh", "-c", "cd \"$1\" && exec \"$2\" cmd /c \"ping -n 120 127.0.0.1 > nul < launcher.exe.new\"", "sh",
       install.string(), wine});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (std::chrono::steady_clock::now() < deadline && fs::exists(install / "update.bat"))
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_FALSE(fs::exists(install / "update.bat"));
  EXPECT_EQ(ReadText(install / "launcher.exe"), old_launcher);
  EXPECT_EQ(ReadText(install / "launcher.exe.new"), ReadText(new_launcher));
  EXPECT_FALSE(fs::exists(install / "game/data.dat")) << "a launcher started again";
  EndEveryWineProgram();
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  EXPECT_EQ(ReadText(output).find("code page"), std::string::npos) << ReadText(output);

  const auto told = Launch();
  EXPECT_EQ(told.status, 0) << told.out << told.err;
  EXPECT_NE(told.err.find("\"launcher.exe.new\" could not take the place of \"launcher.exe\""), std::string::npos)
      << told.err;
  EXPECT_EQ(Requests(LauncherRequest(), log_line), 0) << server->Log();
  // The game as published; the new launcher still waits beside the old one.
  EXPECT_EQ(e2e::Tree(install, {"launcher.exe", "launcher.exe.new", "launcher.lock", "game/data.dat",
                                "game/files.last.xml"}),
            e2e::Tree(game, {}));
  EXPECT_EQ(ReadText(install / "launcher.exe"), old_launcher);

  EXPECT_EQ(e2e::RunProgramIntoFile({wine, (install / "launcher.exe").string(), "--headless"}, output.string()), 4);
  WaitInWine([this] { return !fs::exists(install / "update.bat"); });
  EXPECT_EQ(Requests(LauncherRequest(), log_line), 0) << server->Log();
  EXPECT_EQ(ReadText(install / "launcher.exe"), ReadText(new_launcher));
  EXPECT_FALSE(fs::exists(install / "launcher.exe.new"));
  EXPECT_NE(ReadText(output).find("Files are up to date"), std::string::npos) << ReadText(output);
}

TEST_F(WineHeadlessTest, ListedNamesThatWindowsCannotHoldAreRefusedAndTheRestIsInstalled) {
  const struct {
    const char* listed;   // the name in the list ("\" between folders)
    const char* message;  // the launcher's message about it
  } cases[] = {
      {"data\\CON.txt", "Invalid path: \"data\\CON.txt\" uses the reserved device name \"CON.txt\""},
      {"nul\\inside.dat", "Invalid path: \"nul\\inside.dat\" uses the reserved device name \"nul\""},
      {"data\\notes.txt:hidden",
       "Invalid path: \"data\\notes.txt:hidden\" names a stream of a file (\":\" in \"notes.txt:hidden\")"},
      {"data\\ends in a dot.", "Invalid path: \"data\\ends in a dot.\" has a name that ends in a dot or a space"},
      // The console's input and output buffers are devices like CON.
      {"data\\CONIN$", "Invalid path: \"data\\CONIN$\" uses the reserved device name \"CONIN$\""},
      {"CONOUT$.txt", "Invalid path: \"CONOUT$.txt\" uses the reserved device name \"CONOUT$.txt\""},
  };
  // publish keeps names like these out of a list; a list made by other means may
  // hold them. Each is published under a plain name, then renamed in the list and
  // on the server.
  for (std::size_t i = 0; i < std::size(cases); ++i)
    WriteBytes(game / ("refused" + std::to_string(i) + ".txt"), "a name Windows cannot hold");
  Publish();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string plain = "refused" + std::to_string(i) + ".txt";
    ListUnder(plain, cases[i].listed);
    fs::remove(game / plain);
  }

  const auto result = Launch();
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  for (const auto& c : cases) EXPECT_NE(result.err.find(c.message), std::string::npos) << c.listed << "\n" << result.err;
  // Nothing of the refused names reached the folder; every other file did.
  ExpectInstalledAsPublished();
  EXPECT_FALSE(fs::exists(install / "nul"));
  EXPECT_FALSE(fs::exists(install / "data/notes.txt"));
}

// How often `part` occurs in `text`.
std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// Each failure is told once, by the box that names its cause: a file the server
// does not have by the "Missing" box alone, a game that is running (another
// launcher.exe holds game\tarnholt.exe as its running executable, waiting on a
// server that never answers) by the "file in use" message alone.
TEST_F(WineHeadlessTest, AFailureIsToldOnceByTheMessageForItsCause) {
  ASSERT_EQ(Launch().status, 0);
  const struct {
    const char* name;
    bool gameRunning;
    std::vector<std::string> told;     // on standard error
    std::vector<std::string> notTold;  // anywhere on standard error
  } cases[] = {
      {"the batch's first file missing on the server", false,
       {"Unable to download...: ", "Path is case-sensitive - try to correct it."},
       {"FILE IN USE!", "File exists", ".tarnholt-part"}},
      {"the game running", true,
       {"FILE IN USE!", "Your game is running or file is being used by a different application.",
        "game\\tarnholt.exe: "},
       {"Path is case-sensitive", "Access denied", "Unable to download..."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(game / "game/tarnholt.exe", std::string("MZ the game, release of ") + c.name);
    for (int i = 0; i < 4; ++i) WriteBytes(game / ("data/small" + std::to_string(i) + ".txt"), c.name + std::to_string(i));
    Publish();
    std::string list = ReadText(served / "files.xml");
    testing_support::HttpTestServer silent;  // the running game's launcher waits on it
    silent.Serve("/files.xml", testing_support::TestReply{.body = std::string(1000, ' '), .stallAfter = 1});
    pid_t running = -1;
    std::string first_listed;
    if (c.gameRunning) {
      fs::remove(install / "game/tarnholt.exe");
      fs::copy_file(install / "launcher.exe", install / "game/tarnholt.exe");
      Configure(install / "game/tarnholt.exe", silent.BaseUrl());
      running = e2e::StartQuietly({wine, (install / "game/tarnholt.exe").string(), "--headless"});
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (silent.RequestCount() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ASSERT_GT(silent.RequestCount(), 0) << "the game did not start";
    } else {
      // The first changed file the list names, which the batch asks for first
      // (the unchanged files before it are not fetched).
      const std::set<std::string> changed = {"game\\tarnholt.exe", "data\\small0.txt", "data\\small1.txt",
                                             "data\\small2.txt", "data\\small3.txt"};
      for (std::size_t at = list.find("path=\""); at != std::string::npos && first_listed.empty();
           at = list.find("path=\"", at + 6)) {
        const std::string path = list.substr(at + 6, list.find('"', at + 6) - at - 6);
        if (changed.count(path) != 0) first_listed = path;
      }
      ASSERT_FALSE(first_listed.empty()) << list;
      std::string copy = first_listed + ".bz2";
      for (char& ch : copy) ch = ch == '\\' ? '/' : ch;
      fs::remove(served / copy);
    }

    const auto result = Launch();
    if (running > 0) {
      ::kill(running, SIGKILL);
      ::waitpid(running, nullptr, 0);
    }
    EXPECT_EQ(result.status, 3) << result.out << result.err;
    for (const std::string& text : c.told) EXPECT_EQ(Occurrences(result.err, text), 1u) << text << "\n" << result.err;
    for (const std::string& text : c.notTold) EXPECT_EQ(Occurrences(result.err, text), 0u) << text << "\n" << result.err;
    if (!first_listed.empty()) { EXPECT_NE(result.err.find(first_listed), std::string::npos) << result.err; }
    Publish();
  }
}

TEST_F(WineHeadlessTest, AListMayNotNameTheLaunchersOwnFilesInAnyLetterCase) {
  const struct {
    const char* published;  // in the game's source folder
    const char* listed;     // as the list names it
  } cases[] = {
      {"game/DATA.DAT", "game\\DATA.DAT"},
      {"game/release.dat", "game\\release.dat"},
      {"Launcher.lock", "Launcher.lock"},
      {"update.bat", "update.bat"},
  };
  ASSERT_EQ(Launch().status, 0);
  const std::string stored_time = ReadText(install / "game/data.dat");
  for (const auto& c : cases) WriteBytes(game / c.published, std::string("from the list: ") + c.listed);
  Publish();

  const auto result = Launch();
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.listed);
    EXPECT_NE(result.err.find(std::string("\"") + c.listed + "\" names the launcher's own file"), std::string::npos)
        << result.err;
    fs::remove(game / c.published);
  }
  // No file of the installation holds list content; the launcher's files are its own.
  for (const auto& item : fs::recursive_directory_iterator(install)) {
    if (item.is_regular_file()) { EXPECT_FALSE(ReadText(item.path()).starts_with("from the list: ")) << item.path(); }
  }
  EXPECT_EQ(fs::file_size(install / "game/data.dat"), stored_time.size());
  EXPECT_EQ(ReadText(install / "launcher.lock"), "");
  EXPECT_FALSE(fs::exists(install / "update.bat"));
  EXPECT_FALSE(fs::exists(install / "game/release.dat"));
  ExpectInstalledAsPublished();
}

// A symbolic link of the file system at the stored time: Wine shows it to the
// program as a plain file (no reparse point, unlike a link made on Windows), so
// the launcher's safe write renames its new file over the link. Nothing is ever
// written through it to the file it led to.
TEST_F(WineHeadlessTest, ALinkAtTheStoredTimeNeverLeadsAWriteOutsideTheFolder) {
  ASSERT_EQ(Launch().status, 0);
  const fs::path outside = root.Path() / "outside";
  fs::create_directories(outside);
  // The link leads to a copy of the stored time: a valid one, so that the run
  // fetches the newer file and then records a newer time.
  const std::string stored_time = ReadText(install / "game/data.dat");
  WriteBytes(outside / "precious.dat", stored_time);
  fs::remove(install / "game/data.dat");
  fs::create_symlink(outside / "precious.dat", install / "game/data.dat");
  WriteBytes(game / "data/small0.txt", "a newer small file");  // a newer stored time to record
  Publish();

  const auto result = Launch();
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(ReadText(outside / "precious.dat"), stored_time);
  EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
  EXPECT_EQ(ReadText(install / "data/small0.txt"), "a newer small file");
}

TEST_F(WineHeadlessTest, PathsMixingSeparatorsAndLongNamesAreInstalled) {
  // The longest name Windows takes is 255 characters; the server keeps each file's
  // copy under its name and ".bz2".
  const std::vector<std::string> long_names = {std::string(242, 'n'), std::string(246, 'o') + ".dat",
                                               std::string(251, 'p')};
  for (const std::string& name : long_names) WriteBytes(game / "data" / name, "a file of " + std::to_string(name.size()));
  fs::create_directories(game / "mixed/sub");
  WriteBytes(game / "mixed/sub/file.dat", "listed with both separators");
  Publish();
  ListUnder("mixed\\sub\\file.dat", "mixed/sub\\file.dat");

  const auto result = Launch();
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(result.err, "");
  ExpectInstalledAsPublished();
  for (const std::string& name : long_names)
    EXPECT_EQ(ReadText(install / "data" / name), "a file of " + std::to_string(name.size())) << name.size();
}

TEST_F(WineHeadlessTest, AKilledFirstInstallsStagedListIsGoneAtTheNextStart) {
  // What a launcher killed during its first install left in its own folder (the
  // game's folder did not exist yet); later runs stage their lists in the game's.
  ASSERT_EQ(Launch().status, 0);
  WriteBytes(install / "files.last.xml.tarnholt-part", "<files>");
  const auto result = Launch();
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_FALSE(fs::exists(install / "files.last.xml.tarnholt-part"));
  ExpectInstalledAsPublished();
}

// Wine keeps a file's read-only attribute (attrib +r, SetFileAttributes) as the
// missing write permission of its Unix file and refuses to delete such a file, as
// Windows does; the launcher clears the attribute of a dropped file before removing
// it, so a read-only file that the list no longer names goes at once. (A file held
// open by another program is kept and noted in files.remove.xml for a later run;
// Wine gives a test no simple way to hold one open.)
TEST_F(WineHeadlessTest, ADroppedFileThatIsReadOnlyIsRemoved) {
  ASSERT_EQ(Launch().status, 0);
  const fs::path dropped = install / "data/small0.txt";
  ASSERT_TRUE(fs::exists(dropped));
  fs::remove(game / "data/small0.txt");
  Publish();
  fs::permissions(dropped, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);

  const auto result = Launch();
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_FALSE(fs::exists(dropped));
  EXPECT_FALSE(fs::exists(install / "game/files.remove.xml"));
  ExpectInstalledAsPublished();
}

// What a terminal shows of `output`: Wine's console draws text with escape
// sequences between the letters and moves the cursor over spaces.
std::string ShownOnTerminal(const std::string& output) {
  std::string shown;
  const std::regex sequence("^\x1b\\[([0-9;?]*)([A-Za-z])");
  for (std::size_t i = 0; i < output.size();) {
    std::smatch match;
    const std::string rest = output.substr(i, 32);
    if (output[i] == '\x1b' && std::regex_search(rest, match, sequence)) {
      if (match[2] == "C") shown.append(match[1].length() > 0 ? std::stoul(match[1]) : 1, ' ');
      i += match.length(0);
    } else {
      shown += output[i++];
    }
  }
  return shown;
}

// launcher.exe is a GUI program, so Windows gives it no console of its own: its
// output reaches the handles it was started with (pipes, files) or, started from a
// console, that console. (Wine hands a GUI program the terminal's handles itself;
// attaching to a parent's console without them happens on Windows only.)
TEST_F(WineHeadlessTest, OutputReachesTheHandlesOrTheConsoleItWasStartedFrom) {
  const std::string launcher = (install / "launcher.exe").string();
  const auto piped = e2e::RunProgram({wine, launcher, "--version"});
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, "Tarnholt launcher " LAUNCHER_VERSION "\r\n");

  // script(1) runs Wine on a terminal, where Wine makes a console for it.
  std::string command = "'" + wine + "' '" + launcher + "' --version";
  const auto on_terminal = e2e::RunProgram({"/usr/bin/script", "-qec", command, "/dev/null"});
  EXPECT_EQ(on_terminal.status, 0) << on_terminal.out << on_terminal.err;
  EXPECT_NE(ShownOnTerminal(on_terminal.out).find("Tarnholt launcher " LAUNCHER_VERSION), std::string::npos)
      << on_terminal.out;
}

}  // namespace
