// packsmith writes settings and an image pack into a copy of the built launcher;
// the launcher reads them back; refused input leaves the launcher untouched; links,
// read-only launchers and a killed packsmith are handled safely; help is there.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <bit>
#include <filesystem>
#include <functional>
#include <map>

#include "Platform/Files.h"
#include "Framework/Resources.h"
#include "Platform/SafeWrite.h"
#include "Tests/e2e/RunProgram.h"
#include "Tests/support/TempFolder.h"
#include "Skin/PngPackFormat.h"
#include "Core/SettingsFormat.h"
#include "Skin/WindowImages.h"

// POSIX has programs declare environ themselves. The posix_spawn calls below pass it on so that
// their children get this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using e2e::RunProgram;

// The whole file; a fast read, since launchers are several megabytes.
std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  // Moving out of the optional hands over the buffer instead of copying several megabytes.
  auto bytes = platform::ReadFileBytes(path);
  if (!bytes) throw std::runtime_error("cannot read " + path);
  return std::move(*bytes);
}

// Gives each test its own temporary folder with a fresh copy of the built launcher and an empty
// pack folder beside it. GoogleTest makes a new fixture object for every TEST_F, so a test may
// rewrite, rename or break its launcher without touching the build's file or another test.
class PacksmithE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(LAUNCHER_PATH, launcher_);
    fs::create_directory(pack_);
  }

  // Reads the launcher's permission bits. An EXPECT is used because ASSERT needs a function
  // returning void; should stat fail, the zeroed struct makes the result 0.
  unsigned Mode() const {
    struct stat info{};
    EXPECT_EQ(::stat(launcher_.c_str(), &info), 0);
    // The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type
    // that st_mode also carries.
    return info.st_mode & 07777;
  }

  e2e::ProgramResult Packsmith(std::vector<std::string> args) {
    args.insert(args.begin(), PACKSMITH_PATH);
    return RunProgram(args);
  }

  // Members are initialised in the order they are declared, and the two paths below are built from
  // folder_, so it has to stay first.
  testing_support::TempFolder folder_;
  const std::string launcher_ = folder_ / "launcher";
  const std::string pack_ = folder_ / "pack";
};

// A complete and valid settings command: all six options, each with its value as the next
// argument. Tests that need one bad value replace the element after the option's name, so this
// alternation must be kept. The shortcut name holds an accented letter and a character beyond
// U+FFFF, which takes four bytes in UTF-8 and two units in UTF-16, so a faulty conversion would
// show.
std::vector<std::string> SettingsArgs(const std::string& launcher) {
  return {"settings",      launcher, "--news",     "https://tarnholt.example/news", "--server",
          "https://updates.example/tarnholt/", "--shortcut", "Tárnholt \U0001F600", "--no-shortcut", "0",
          "--reserved",    "1",      "--game-exe", "bin\\game.exe"};
}

TEST_F(PacksmithE2e, LauncherReadsBackWhatPacksmithWrote) {
  // The three images differ in size, so the sizes printed later cannot be mixed up. Image 7 is not
  // one the window needs, and -1 is far from the 1140 x 720 of a background.
  e2e::WriteTestPng(pack_ + "/-1.png", 20, 10, 0x40);
  e2e::WriteTestPng(pack_ + "/50.png", 19, 17, 0x80);
  e2e::WriteTestPng(pack_ + "/7.png", 4, 3, 0xC0);
  auto result = Packsmith(SettingsArgs(launcher_));
  ASSERT_EQ(result.status, 0) << result.err;
  // Without --no-check this folder would be refused, both for the images it lacks and for the size
  // of -1.
  result = Packsmith({"pack", launcher_, pack_, "--no-check"});
  ASSERT_EQ(result.status, 0) << result.err;

  // The stored time comes from data.dat beside bin\game.exe.
  fs::create_directory(folder_.Path() / "bin");
  std::string time_bytes;
  // Writes the eight bytes of the double 1234.5, lowest byte first, whatever the byte order of the
  // machine running the test. As seconds from 1970 it is 20 * 60 + 34.5, hence 00:20:34 in the
  // expected output, with the half second visible only in the brackets.
  for (int i = 0; i < 8; ++i) time_bytes += static_cast<char>(std::bit_cast<std::uint64_t>(1234.5) >> (8 * i));
  testing_support::WriteBytes(folder_ / "bin/data.dat", time_bytes);

  // The pack lacks most of the window's images: shown, and named as the reason
  // for status 1.
  result = RunProgram({launcher_, "--show-settings"});
  EXPECT_EQ(result.status, 1);
  // Only the part before the caption is compared; the lines from there on have their own test. If
  // "caption: " were absent, find would give npos and substr the whole output, so the comparison
  // would still fail.
  EXPECT_EQ(result.out.substr(0, result.out.find("caption: ")),
            "news: https://tarnholt.example/news\n"
            "server: https://updates.example/tarnholt/\n"
            "shortcut: Tárnholt \U0001F600\n"
            "no-shortcut: 0\n"
            "reserved: 1\n"
            "game-exe: bin\\game.exe\n"
            "stored-time: 1970-01-01 00:20:34 UTC (1234.5)\n"
            "product: Tarnholt\n"
            "publisher: \n"
            "version: \n");
  // The identifiers are listed in numeric order; as text, 50 would come before 7.
  EXPECT_TRUE(result.out.ends_with("\nimages: -1 7 50\n")) << result.out;
  // Compared whole, so an extra warning fails too. The list leaves out -1 and 50, the two needed
  // images that the pack does have.
  EXPECT_EQ(result.err,
            "launcher: the image pack lacks images the window needs: -2 -3 51 52 53 54 55 150 151 152 153 154 155 "
            "250 251 252 253 254 255\n");

  result = Packsmith({"show", launcher_});
  ASSERT_EQ(result.status, 0) << result.err;
  // packsmith names the settings as the launcher does.
  EXPECT_NE(result.out.find("settings:\n"
                            "  news: https://tarnholt.example/news\n"
                            "  server: https://updates.example/tarnholt/\n"
                            "  shortcut: Tárnholt \U0001F600\n"
                            "  no-shortcut: 0\n"
                            "  reserved: 1\n"
                            "  game-exe: bin\\game.exe\n"),
            std::string::npos)
      << result.out;
  // The launcher reports the gap with status 1, while show names it and still ends with 0.
  EXPECT_NE(result.out.find("  lacks images the window needs: -2 -3 51 "), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("  7: 4x3,"), std::string::npos) << result.out;
  // -1, the lowest identifier of the three, has its data at the start of the pack.
  EXPECT_NE(result.out.find("  -1: 20x10, offset 0,"), std::string::npos) << result.out;
}

// Both commands that rewrite the launcher here must carry its permissions over to the result.
TEST_F(PacksmithE2e, KeepsTheLaunchersModeBits) {
  // 0751 is not what a newly created file gets under a usual umask: 022 gives 0644 or 0755. A
  // launcher written anew without copying the mode would therefore be noticed.
  ASSERT_EQ(::chmod(launcher_.c_str(), 0751), 0);
  e2e::WriteTestPng(pack_ + "/1.png", 2, 2, 0);
  ASSERT_EQ(Packsmith(SettingsArgs(launcher_)).status, 0);
  EXPECT_EQ(Mode(), 0751u);
  // With --merge a folder of a single image is enough, and the launcher keeps the images its
  // window needs, so that the start below can end with status 0.
  ASSERT_EQ(Packsmith({"pack", launcher_, pack_, "--merge"}).status, 0);
  EXPECT_EQ(Mode(), 0751u);
  // Still a program that starts.
  EXPECT_EQ(RunProgram({launcher_, "--show-settings"}).status, 0);
}

// One table of refusals for settings, links, branding, pack and icon. For each case the pack
// folder is emptied, prepare fills it, args builds the command, and the run must end with status
// 1, say the message and leave the launcher's bytes and mode as they were.
TEST_F(PacksmithE2e, RefusedInputLeavesTheLauncherByteIdentical) {
  // 65536 ASCII letters are 65536 UTF-16 units, one more than the 65535 allowed.
  const std::string long_name(65536, 'a');
  // message is looked for as a part of the error output, so a case may give just the telling
  // words. Where it ends in a line break, it also fixes how the line ends.
  struct Case {
    const char* what;
    std::function<void(const std::string& pack)> prepare;
    std::function<std::vector<std::string>(const std::string& launcher, const std::string& pack)> args;
    std::string message;
  };
  // Makes an args function that takes the valid settings command and changes the value of one
  // option, so that the refusal can come only from that value.
  const auto settings_with = [](std::string option, std::string value) {
    // Captured by value, because the closure is stored in the table and called after settings_with
    // has returned.
    return [=](const std::string& launcher, const std::string&) {
      auto args = SettingsArgs(launcher);
      // The bound i + 1 < size keeps args[i + 1] inside the vector even if the last element
      // matched.
      for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == option) args[i + 1] = value;
      }
      return args;
    };
  };
  const auto pack_args = [](const std::string& launcher, const std::string& pack) {
    return std::vector<std::string>{"pack", launcher, pack};
  };
  const auto nothing = [](const std::string&) {};
  const auto icon_args = [](const std::string& launcher, const std::string& pack) {
    return std::vector<std::string>{"icon", launcher, pack + "/icon.png"};
  };
  const auto icon_of = [](unsigned width, unsigned height) {
    // Captures the sizes by value, as the closure outlives this call. The sizes used in the table
    // lie on both sides of the 16 to 256 limit, with one that is not square.
    return [=](const std::string& pack) { e2e::WriteTestPng(pack + "/icon.png", width, height, 9); };
  };
  // Most cases are wrong in a single respect and right in the others, so that the expected message
  // is the one that must appear. When adding one, start from a valid command or folder and spoil
  // one thing.
  const Case cases[] = {
      {"icon that is no PNG", [](const std::string& pack) { testing_support::WriteBytes(pack + "/icon.png", "GIF89a"); },
       icon_args, "/pack/icon.png: not a PNG"},
      {"truncated icon",
       [](const std::string& pack) {
         e2e::WriteTestPng(pack + "/icon.png", 64, 64, 7);
         auto bytes = ReadBytes(pack + "/icon.png");
         // The first 60 bytes hold the 8-byte signature and the 25-byte header chunk, 33 together,
         // and stop inside what follows. The file thus passes as a PNG at first sight and fails
         // only for lacking its end.
         testing_support::WriteBytes(pack + "/icon.png", std::string(bytes.begin(), bytes.begin() + 60));
       },
       icon_args, "/pack/icon.png: the file ends before its last chunk\n"},
      {"icon that is not square", icon_of(64, 48), icon_args,
       "/pack/icon.png: the icon is 64 x 48 pixels; an icon is square, 16 to 256 pixels a side\n"},
      {"icon larger than a system keeps", icon_of(512, 512), icon_args,
       "/pack/icon.png: the icon is 512 x 512 pixels; an icon is square, 16 to 256 pixels a side\n"},
      {"icon too small to show", icon_of(8, 8), icon_args, "the icon is 8 x 8 pixels"},
      {"icon file missing", nothing, icon_args, "/pack/icon.png: cannot read"},
      {"server without final slash", nothing, settings_with("--server", "https://updates.example/tarnholt"),
       "--server must end with \"/\""},
      {"shortcut of 65536 UTF-16 units", nothing, settings_with("--shortcut", long_name), "at most 65535"},
      {"flag other than 0 or 1", nothing, settings_with("--no-shortcut", "yes"), "--no-shortcut must be 0 or 1"},
      {"absolute game executable", nothing, settings_with("--game-exe", "/usr/games/tarnholt"),
       "--game-exe must be relative to the launcher's folder"},
      {"game executable on a drive", nothing, settings_with("--game-exe", "C:\\Games\\tarnholt.exe"),
       "--game-exe must be relative to the launcher's folder"},
      {"game executable outside the launcher's folder", nothing, settings_with("--game-exe", "bin\\..\\..\\x"),
       "no \"..\" part"},
      {"shortcut with a slash", nothing, settings_with("--shortcut", "Games/Tarnholt"), "must not contain \"/\""},
      {"shortcut with a line break", nothing, settings_with("--shortcut", "Tarn\nholt"), "control characters"},
      {"launcher after the options", nothing,
       [](const std::string& launcher, const std::string&) {
         // The first argument after the command is an option, so the launcher's path turns up at
         // the end, where it is not accepted.
         return std::vector<std::string>{"settings", "--server", "https://u.example/", launcher};
       },
       "is misplaced: LAUNCHER comes right after the command"},
      {"unknown option", nothing,
       [](const std::string& launcher, const std::string&) {
         // Name and value are one argument here; the message must name the option alone, without
         // the value.
         return std::vector<std::string>{"settings", launcher, "--servr=https://u.example/"};
       },
       "unknown option --servr"},
      {"text file named as a PNG", [](const std::string& pack) { testing_support::WriteBytes(pack + "/5.png", "hello"); },
       pack_args, "packsmith: 5.png: not a PNG"},
      {"truncated PNG",
       [](const std::string& pack) {
         e2e::WriteTestPng(pack + "/5.png", 64, 64, 7);
         // The same cut as for the icon, after the signature and header, here for an image inside
         // a pack folder.
         auto bytes = ReadBytes(pack + "/5.png");
         testing_support::WriteBytes(pack + "/5.png", std::string(bytes.begin(), bytes.begin() + 60));
       },
       pack_args, "packsmith: 5.png: the file ends before its last chunk\n"},
      {"name that is not an identifier", [](const std::string& pack) { e2e::WriteTestPng(pack + "/logo.png", 2, 2, 1); },
       pack_args, "logo.png: the file name is not an integer identifier"},
      {"identifier given twice",
       [](const std::string& pack) {
         // 50 and 050 are different file names but the same integer, so the clash exists only once
         // the names are read as numbers.
         e2e::WriteTestPng(pack + "/50.png", 2, 2, 1);
         e2e::WriteTestPng(pack + "/050.png", 2, 2, 2);
       },
       pack_args, "identifier 50 is already used"},
      {"a link that is no web address", nothing,
       [](const std::string& launcher, const std::string&) {
         // The website is valid, yet nothing of the command may be written: one refused link
         // refuses the whole call.
         return std::vector<std::string>{"links", launcher, "--website", "https://ok.example/", "--discord",
                                         "file:///etc/passwd"};
       },
       "packsmith: --discord must start with https:// or http://, or be empty: \"file:///etc/passwd\"\n"},
      {"a link that could pass for an option", nothing,
       [](const std::string& launcher, const std::string&) {
         // Joined with "=", --help is the value of --account and not a request for help, so it has
         // to be judged as a link.
         return std::vector<std::string>{"links", launcher, "--account=--help"};
       },
       "--account must start with https:// or http://"},
      {"an empty caption", nothing,
       [](const std::string& launcher, const std::string&) {
         // An empty value is allowed for a link, as --youtube= shows further down, but not for the
         // caption.
         return std::vector<std::string>{"branding", launcher, "--caption="};
       },
       "--caption must not be empty"},
      {"a message title of two lines", nothing,
       [](const std::string& launcher, const std::string&) {
         return std::vector<std::string>{"branding", launcher, "--message-title", "Nord\nlicht"};
       },
       "--message-title must not contain control characters"},
      {"a news place of three numbers", nothing,
       [](const std::string& launcher, const std::string&) {
         return std::vector<std::string>{"branding", launcher, "--news-place", "10,20,300"};
       },
       "packsmith: --news-place must be X,Y,W,H: four whole numbers, X and Y up to 10000, W and H from 1 to 4000: "
       "\"10,20,300\"\n"},
      {"a news place without a width", nothing,
       [](const std::string& launcher, const std::string&) {
         // The width of 0 lies just below the lowest allowed value, 1; the other three numbers are
         // in range.
         return std::vector<std::string>{"branding", launcher, "--news-place=10,20,0,160"};
       },
       "--news-place must be X,Y,W,H"},
      {"empty pack folder", nothing, pack_args, "holds no PNG files"},
      {"folder without every image the window needs",
       [](const std::string& pack) {
         // Both images have the size the window wants, so the only complaint left is about the
         // missing ones, one line each with the path of the folder.
         e2e::WriteTestPng(pack + "/-1.png", 1140, 720, 9);
         e2e::WriteTestPng(pack + "/50.png", 19, 17, 9);
       },
       pack_args,
       "/pack: lacks -2.png, a window background, which the window needs\n"
       "packsmith: " + (std::string(folder_ / "pack")) + ": lacks -3.png, a window background, which the window "
       "needs\npacksmith: " + (std::string(folder_ / "pack")) + ": lacks 51.png, a Full check picture for language 0"},
      {"each missing image named",
       [](const std::string& pack) { e2e::WriteTestPng(pack + "/-1.png", 1140, 720, 9); },
       pack_args, "lacks 254.png, the Start button's animation for language 200, which the window needs\n"},
      {"background of the wrong size",
       [](const std::string& pack) { e2e::WriteTestPng(pack + "/-2.png", 1140, 700, 9); },
       pack_args,
       "packsmith: -2.png: image -2 is a window background; it is 1140 x 700, 8-bit RGBA but must be 1140 x 720 "
       "with an alpha channel"},
      {"one line for each refused file",
       [](const std::string& pack) {
         // Two different faults in one folder: a picture one pixel too wide and a file that is no
         // PNG. Both must be reported by one run, so checking may not stop at the first.
         e2e::WriteTestPng(pack + "/50.png", 20, 17, 9);
         testing_support::WriteBytes(pack + "/7.png", "not a png");
       },
       pack_args,
       "packsmith: 50.png: image 50 is a Full check picture for language 0; it is 20 x 17, 8-bit RGBA but must be "
       "19 x 17\npacksmith: 7.png: not a PNG"},
  };
  // Read once before the loop, so that every case is compared with the untouched launcher and not
  // with what the case before it left.
  const auto original = ReadBytes(launcher_);
  const unsigned mode = Mode();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(pack_);
    fs::create_directory(pack_);
    c.prepare(pack_);
    const auto result = Packsmith(c.args(launcher_, pack_));
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    // EXPECT_TRUE on the comparison rather than EXPECT_EQ, which would print megabytes of bytes on
    // a failure.
    EXPECT_TRUE(ReadBytes(launcher_) == original);
    EXPECT_EQ(Mode(), mode);
  }
  // Nothing half-written was left beside the launcher.
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(folder_.Path())) names.push_back(item.path().filename().string());
  // A directory is listed in no particular order, so the names are sorted before they are
  // compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"launcher", "pack"}));
}

// A shell script stands in for the launcher. Each command must say that it is not one and leave
// its text as it was.
TEST_F(PacksmithE2e, RefusesAFileThatIsNotALauncher) {
  const std::string plain = folder_ / "plain";
  testing_support::WriteBytes(plain, "#!/bin/sh\necho not a launcher\n");
  // Gives the pack command a readable image, so that it is not refused for an empty folder.
  e2e::WriteTestPng(pack_ + "/1.png", 2, 2, 0);
  for (const auto& args : {SettingsArgs(plain), std::vector<std::string>{"pack", plain, pack_},
                           std::vector<std::string>{"show", plain}}) {
    SCOPED_TRACE(args[0]);
    const auto result = Packsmith(args);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("not a launcher"), std::string::npos) << result.err;
    const auto bytes = ReadBytes(plain);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "#!/bin/sh\necho not a launcher\n");
  }
}

// The first call stores all six settings; the second gives two of them, once as --name=value and
// once as two arguments. The other four must come back with their first values.
TEST_F(PacksmithE2e, SettingsChangeOnlyTheOptionsGiven) {
  ASSERT_EQ(Packsmith(SettingsArgs(launcher_)).status, 0);
  auto result = Packsmith({"settings", launcher_, "--server=https://mirror.example/t/", "--reserved", "0"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "settings written to " + launcher_ + "\n");
  result = RunProgram({launcher_, "--show-settings"});
  ASSERT_EQ(result.status, 0) << result.err;
  // The output is cut before the stored time, which leaves exactly the six settings lines.
  EXPECT_EQ(result.out.substr(0, result.out.find("stored-time")),
            "news: https://tarnholt.example/news\n"
            "server: https://mirror.example/t/\n"
            "shortcut: Tárnholt \U0001F600\n"
            "no-shortcut: 0\n"
            "reserved: 0\n"
            "game-exe: bin\\game.exe\n");
}

// With settings already stored, the options left out keep their values. Here the settings resource
// is removed first, so there is nothing to keep and the command has to ask for the rest.
TEST_F(PacksmithE2e, ALauncherWithoutSettingsNeedsAllSix) {
  auto bundle = platform::ReadBundleFromFile(launcher_);
  ASSERT_TRUE(bundle.Remove(platform::ResourceType::RCData, kSettingsResourceId));
  platform::ReplaceBundleInFile(launcher_, bundle);
  // Read after the removal: this is the state that the refused call must leave.
  const auto original = ReadBytes(launcher_);
  // --shortcut= counts as given although its value is empty. Two of the six are therefore present
  // and the message names the other four.
  auto result = Packsmith({"settings", launcher_, "--server", "https://u.example/", "--shortcut="});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "packsmith: the launcher has no settings yet, so all six options are needed; missing --news, "
            "--no-shortcut, --reserved, --game-exe\n");
  EXPECT_TRUE(ReadBytes(launcher_) == original);
  // The same launcher then accepts the full set, so the refusal was about the missing options and
  // not about a launcher without settings.
  result = Packsmith(SettingsArgs(launcher_));
  EXPECT_EQ(result.status, 0) << result.err;
}

// packsmith is given the path of a link. It must write the file behind it; replacing the link by a
// regular file would leave the real launcher unchanged.
TEST_F(PacksmithE2e, ASymbolicLinkedLauncherHasItsTargetWrittenAndStaysALink) {
  fs::create_directory(folder_.Path() / "real");
  const std::string real = folder_ / "real/launcher", link = folder_ / "launcher-link";
  fs::rename(launcher_, real);
  // The link's text is relative and is resolved from the folder of the link, not from the working
  // directory.
  fs::create_symlink("real/launcher", link);
  const auto result = Packsmith(SettingsArgs(link));
  ASSERT_EQ(result.status, 0) << result.err;
  // The message prints the resolved path. canonical is needed because the temporary folder may
  // itself be reached through a link.
  EXPECT_EQ(result.out, "settings written to " + fs::canonical(real).string() + " (" + link + " points to it)\n");
  EXPECT_TRUE(fs::is_symlink(link));
  // The link must keep its relative text and not be made anew with an absolute path.
  EXPECT_EQ(fs::read_symlink(link), fs::path("real/launcher"));
  const auto shown = RunProgram({real, "--show-settings"});
  EXPECT_NE(shown.out.find("server: https://updates.example/tarnholt/\n"), std::string::npos) << shown.out;
  std::vector<std::string> names;
  // The folder of the target is checked too, since that is where the written file lands; nothing
  // but the launcher may remain there.
  for (const auto& item : fs::directory_iterator(folder_.Path() / "real")) names.push_back(item.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"launcher"});
}

TEST_F(PacksmithE2e, LinksPlantedUnderTheOldTemporaryNamesAreNotFollowed) {
  // Earlier versions wrote "<launcher>.tmp-<pid>" without O_EXCL. Plant links under
  // the names the next processes would have used; pids are handed out in order.
  const std::string victim = folder_ / "victim";
  testing_support::WriteBytes(victim, "precious");
  // Starts a short program just to learn a current process number. Waiting for it collects its
  // exit status, so it does not stay behind as a zombie.
  const pid_t last = [] {
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
    posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ);
    int status = 0;
    waitpid(pid, &status, 0);
    return pid;
  }();
  // 400 numbers leave room for other processes that start between this point and packsmith.
  for (pid_t pid = last + 1; pid <= last + 400; ++pid) {
    fs::create_symlink(victim, launcher_ + ".tmp-" + std::to_string(pid));
  }
  const auto result = Packsmith(SettingsArgs(launcher_));
  ASSERT_EQ(result.status, 0) << result.err;
  // Had a write gone through one of the links, the victim would now hold launcher bytes instead of
  // its eight letters.
  EXPECT_EQ(testing_support::ReadBytes(victim), (std::vector<std::uint8_t>{'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
  // Renaming a planted link over the launcher would also be a way of following it; the launcher
  // must still be a regular file that starts.
  EXPECT_FALSE(fs::is_symlink(launcher_));
  EXPECT_EQ(RunProgram({launcher_, "--show-settings"}).status, 0);
}

// Renaming a new file over an old one needs write permission on the folder only, so the system
// itself would not stop the replacement. packsmith has to look at the mode, refuse, and name
// --force as the way past it.
TEST_F(PacksmithE2e, AReadOnlyLauncherIsRefusedUnlessForced) {
  ASSERT_EQ(::chmod(launcher_.c_str(), 0444), 0);
  e2e::WriteTestPng(pack_ + "/7.png", 2, 2, 0);
  const auto original = ReadBytes(launcher_);
  // The pack command uses --merge so that its single image is acceptable and the mode is the only
  // reason to refuse.
  for (const auto& args : {SettingsArgs(launcher_), std::vector<std::string>{"pack", launcher_, pack_, "--merge"}}) {
    SCOPED_TRACE(args[0]);
    const auto result = Packsmith(args);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("packsmith: " + fs::canonical(launcher_).string() +
                              " is read-only (mode 0444); it was left unchanged; give --force to replace it anyway\n"),
              std::string::npos)
        << result.err;
    EXPECT_TRUE(ReadBytes(launcher_) == original);
    EXPECT_EQ(Mode(), 0444u);
  }
  auto args = SettingsArgs(launcher_);
  // The forced call repeats the settings command that was refused above, with nothing else
  // changed.
  args.push_back("--force");
  const auto result = Packsmith(args);
  ASSERT_EQ(result.status, 0) << result.err;
  // Shows that the launcher was really rewritten this time; the line below shows that it is
  // read-only again afterwards.
  EXPECT_FALSE(ReadBytes(launcher_) == original);
  EXPECT_EQ(Mode(), 0444u);
}

TEST_F(PacksmithE2e, AKilledPacksmithLeavesNoTemporaryFile) {
  // A launcher large enough that writing it takes a while: the real one with a
  // long executable part before its resources.
  {
    // Reads the resources from the built launcher and puts them after 48 MiB of filler. They are
    // found from the end of the file, so what comes before them may have any length. The file only
    // has to be accepted by packsmith; it is not started.
    auto bytes = ReadBytes(launcher_);
    const auto bundle = platform::ResourceBundle::ParseFromFile(bytes);
    std::vector<std::uint8_t> big(std::size_t{48} << 20, 0x5A);
    const auto appended = bundle.Serialize();
    big.insert(big.end(), appended.begin(), appended.end());
    platform::SafeWriteFile(launcher_, big);
  }
  // Taken after the enlarged launcher is in place, as this is the file that the interrupted run
  // must leave intact.
  const auto original = ReadBytes(launcher_);
  auto args = SettingsArgs(launcher_);
  args.insert(args.begin(), PACKSMITH_PATH);
  // posix_spawn wants pointers to writable strings and a null at the end. The pointers lead into
  // args, so args must not be changed from here on.
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  // packsmith is spawned directly instead of through RunProgram because the test needs its process
  // number while it is still running. Its output goes to /dev/null, so nothing has to be read from
  // it.
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // Wait for the temporary file to appear beside the launcher, then end packsmith.
  bool seen = false;
  int status = 0;
  // WNOHANG makes waitpid return 0 while packsmith runs and its process number once it has ended,
  // which also collects it. seen is tested first, so after a sighting the process is not collected
  // and its number still belongs to it when it is signalled below.
  while (!seen && waitpid(pid, &status, WNOHANG) == 0) {
    for (const auto& item : fs::directory_iterator(folder_.Path())) {
      // rfind with position 0 tests for a prefix. The launcher's own name has no leading dot and
      // does not match.
      if (item.path().filename().string().rfind(".launcher.", 0) == 0) seen = true;
    }
  }
  if (seen) {
    // SIGTERM can be handled by the receiver, which gives packsmith the chance to remove its
    // temporary file; SIGKILL would not.
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
  }
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(folder_.Path())) names.push_back(item.path().filename().string());
  std::sort(names.begin(), names.end());
  // Checked before the skip, so a run that finished too early must have left no temporary file
  // either.
  EXPECT_EQ(names, (std::vector<std::string>{"launcher", "pack"}));
  // Without a sighting no signal was sent and the launcher was properly rewritten, so the two
  // checks below would not apply.
  if (!seen) GTEST_SKIP() << "packsmith finished before its temporary file was seen";
  // True only if the signal ended the process. Cleaning up and then leaving through a normal exit
  // would not pass, since the parent could not tell that packsmith was interrupted.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_TRUE(ReadBytes(launcher_) == original);
}

// Covers the three ways to ask for the general help, then the page of each listed command by two
// ways, and last the hint for swapped arguments.
TEST_F(PacksmithE2e, HelpIsThereForEveryCommand) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"-h"}, {"help"}}) {
    const auto result = Packsmith(args);
    EXPECT_EQ(result.status, 0);
    for (const char* command : {"settings", "branding", "links", "pack", "export", "show", "strip", "unstrip"}) {
      // The space before and after the name makes it match as a whole word, so "strip" is not
      // satisfied by the line for "unstrip".
      EXPECT_NE(result.out.find(std::string("packsmith ") + command + " "), std::string::npos) << command;
    }
  }
  for (const char* command : {"settings", "branding", "links", "pack", "export", "show", "strip", "unstrip"}) {
    SCOPED_TRACE(command);
    const auto page = Packsmith({"help", command});
    EXPECT_EQ(page.status, 0);
    // Position 0 requires the page to begin with the usage line.
    EXPECT_EQ(page.out.rfind(std::string("usage: packsmith ") + command, 0), 0u) << page.out;
    // -h comes after a launcher, with no other arguments. It must win over the complaint about
    // what is missing and give the same page as help.
    const auto dash_h = Packsmith({command, launcher_, "-h"});
    EXPECT_EQ(dash_h.status, 0);
    EXPECT_EQ(dash_h.out, page.out);
  }
  const auto settings = Packsmith({"help", "settings"}).out;
  for (const char* text : {"--no-shortcut 0|1", "never makes the desktop shortcut", "--reserved 0|1",
                           "relative to the launcher's folder", "must end with \"/\""}) {
    EXPECT_NE(settings.find(text), std::string::npos) << text;
  }
  // With a path where the command belongs, packsmith recognises the next word as a command and
  // prints the corrected order. The status is 2, apart from the 1 for refused input.
  const auto swapped = Packsmith({launcher_, "settings"});
  EXPECT_EQ(swapped.status, 2);
  EXPECT_NE(swapped.err.find("the command comes first: packsmith settings " + launcher_), std::string::npos)
      << swapped.err;
}

// Works on its own copy, as it is not part of the fixture. With the settings resource removed,
// start-up must stop at once.
TEST(LauncherE2e, MissingSettingsEndStartUpWithOneBoxAndStatusOne) {
  testing_support::TempFolder folder;
  const std::string launcher = folder / "launcher";
  fs::copy_file(LAUNCHER_PATH, launcher);
  auto bundle = platform::ReadBundleFromFile(launcher);
  ASSERT_TRUE(bundle.Remove(platform::ResourceType::RCData, kSettingsResourceId));
  platform::ReplaceBundleInFile(launcher, bundle);

  const auto result = RunProgram({launcher, "--show-settings"});
  EXPECT_EQ(result.status, 1);
  // The whole error output is compared, so a second message box after the first would fail here.
  // The empty standard output below shows that no settings were printed.
  EXPECT_EQ(result.err, "Error: No settings. Please use Packsmith.exe\n");
  EXPECT_EQ(result.out, "");
}

TEST(LauncherE2e, WithoutADisplayTheWindowSaysSoAndSuggestsHeadless) {
  // env -u takes both display variables away for this one process, so the test gives the same
  // result on a desktop and on a build server. The built launcher is run directly, since nothing
  // writes to it here.
  const auto result = RunProgram({"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", LAUNCHER_PATH});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("launcher --headless"), std::string::npos) << result.err;
  EXPECT_EQ(result.out, "");
}

TEST(LauncherE2e, AnUnknownOptionPrintsUsageAndExitsWithTheUsageStatus) {
  const auto result = RunProgram({LAUNCHER_PATH, "--window-please"});
  // A wrong command line has a status of its own, 64, which sets it apart from the 1 of a failed
  // start.
  EXPECT_EQ(result.status, 64);
  EXPECT_NE(result.err.find("usage:"), std::string::npos);
  EXPECT_EQ(result.out, "");
}

}  // namespace

namespace {

// Maps each file name in a folder to the file's bytes, so that two folders can be compared by name
// whatever order they are listed in. It does not go into subfolders, and ReadBytes throws on an
// entry it cannot read.
std::map<std::string, std::vector<std::uint8_t>> FolderFiles(const std::string& folder) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& item : fs::directory_iterator(folder)) files[item.path().filename().string()] = ReadBytes(item.path());
  return files;
}

// Exports the built pack, packs it again, merges one image and exports once more. Comparing the
// two exports shows which images the merge touched.
TEST_F(PacksmithE2e, ExportGivesThePackedImagesAndMergeReplacesOnlyTheFolders) {
  const std::string skin = folder_ / "skin", again = folder_ / "again";
  auto result = Packsmith({"export", launcher_, skin});
  ASSERT_EQ(result.status, 0) << result.err;
  const auto exported = FolderFiles(skin);
  std::vector<std::string> names;
  // Cuts the four characters of ".png", which leaves the identifier.
  for (const auto& [name, bytes] : exported) names.push_back(name.substr(0, name.size() - 4));
  std::vector<std::string> needed;
  for (const std::int32_t id : WindowImageIds()) needed.push_back(std::to_string(id));
  // Both lists are sorted as text, so -1 and 150 fall in the same places in each although this is
  // not numeric order.
  std::sort(names.begin(), names.end());
  std::sort(needed.begin(), needed.end());
  EXPECT_EQ(names, needed);
  EXPECT_EQ(result.out, std::to_string(exported.size()) + " images written to " + skin + "\n");

  // The exported folder packs back into the same pack.
  const auto original = ReadBytes(launcher_);
  // Packed without --merge, so the folder must pass the full check: the export has to contain
  // every image the window needs, in the right size.
  ASSERT_EQ(Packsmith({"pack", launcher_, skin}).status, 0);
  // Exporting and packing lose nothing, not even in layout: the launcher is the same byte for
  // byte.
  EXPECT_TRUE(ReadBytes(launcher_) == original);

  // A folder with one new background merges over the launcher's current images.
  e2e::WriteTestPng(pack_ + "/-2.png", 1140, 720, 0x33);
  result = Packsmith({"pack", launcher_, pack_, "--merge"});
  ASSERT_EQ(result.status, 0) << result.err;
  // The new -2 replaces the old one and adds none, so the total stays the same and "1 from" counts
  // the folder's share.
  EXPECT_EQ(result.out, "image pack of " + std::to_string(exported.size()) + " images (1 from " + pack_ +
                            ") written to " + launcher_ + "\n");
  ASSERT_EQ(Packsmith({"export", launcher_, again}).status, 0);
  const auto merged = FolderFiles(again);
  // With equal counts, and exported.at throwing on an unknown name, the two folders are sure to
  // hold the same names.
  ASSERT_EQ(merged.size(), exported.size());
  for (const auto& [name, bytes] : merged) {
    SCOPED_TRACE(name);
    if (name == "-2.png") {
      // The exported file equals the one packed, so images are stored as given and not encoded
      // again.
      EXPECT_TRUE(bytes == ReadBytes(pack_ + "/-2.png"));
    } else {
      EXPECT_TRUE(bytes == exported.at(name));
    }
  }
  EXPECT_EQ(RunProgram({launcher_, "--show-settings"}).status, 0);
}

// The pack resource is removed first. Merging then has no base and must be refused, and export
// must say in its own words that there is nothing to write.
TEST_F(PacksmithE2e, MergeNeedsALauncherWithAPack) {
  auto bundle = platform::ReadBundleFromFile(launcher_);
  ASSERT_TRUE(bundle.Remove(platform::ResourceType::RCData, kImagePackResourceId));
  platform::ReplaceBundleInFile(launcher_, bundle);
  // The image has the right size for a background, so the missing pack is the only reason left for
  // the refusal.
  e2e::WriteTestPng(pack_ + "/-2.png", 1140, 720, 0x33);
  const auto result = Packsmith({"pack", launcher_, pack_, "--merge"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "packsmith: " + launcher_ + ": has no image pack to merge into; pack a whole folder\n");
  EXPECT_EQ(Packsmith({"export", launcher_, folder_ / "out"}).err, "packsmith: " + launcher_ + ": has no image pack\n");
}

// Four calls set branding and links piece by piece, and the launcher and show must then agree on
// the sum. The calls mix both ways of writing a value, and --youtube= stores an empty link.
TEST_F(PacksmithE2e, BrandingAndLinksAreReadBackByTheLauncher) {
  auto result = Packsmith({"branding", launcher_, "--caption", "Nordlicht Online", "--message-title=Nordlicht"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "branding written to " + launcher_ + "\n");
  result = Packsmith({"links", launcher_, "--website", "https://nordlicht.example/", "--website-pt",
                      "https://nordlicht.example/pt/", "--youtube=", "--facebook", "https://social.example/nordlicht"});
  ASSERT_EQ(result.status, 0) << result.err;
  // A second call changes only what it names.
  result = Packsmith({"branding", launcher_, "--shortcut-comment", "Nordlicht spielen"});
  ASSERT_EQ(result.status, 0) << result.err;
  result = Packsmith({"branding", launcher_, "--news-place", "842,424,263,160"});
  ASSERT_EQ(result.status, 0) << result.err;

  // Holds given and untouched values together. website-pt was given its own address while
  // website-es was not and shows the English one; the recovery, discord and account links keep
  // what the build put in.
  const std::string expected =
      "product: Tarnholt\n"
      "publisher: \n"
      "version: \n"
      "caption: Nordlicht Online\n"
      "message-title: Nordlicht\n"
      "shortcut-comment: Nordlicht spielen\n"
      "website-en: https://nordlicht.example/\n"
      "website-pt: https://nordlicht.example/pt/\n"
      "website-es: https://nordlicht.example/\n"
      "pass-recovery-en: https://chat.tarnholt.example/invite/support\n"
      "pass-recovery-pt: https://chat.tarnholt.example/invite/support\n"
      "pass-recovery-es: https://chat.tarnholt.example/invite/support\n"
      "discord: https://chat.tarnholt.example/invite/community\n"
      "account: https://account.tarnholt.example/en/sign-in\n"
      "youtube: \n"
      "facebook: https://social.example/nordlicht\n"
      "news-place: 842,424,263,160\n";
  result = RunProgram({launcher_, "--show-settings"});
  ASSERT_EQ(result.status, 0) << result.err;
  // The line break in front ties the block to the start of a line, and "images: " directly after
  // it means that no other line may stand between.
  EXPECT_NE(result.out.find("\n" + expected + "images: "), std::string::npos) << result.out;

  result = Packsmith({"show", launcher_});
  ASSERT_EQ(result.status, 0) << result.err;
  std::string indented;
  for (std::size_t start = 0; start < expected.size();) {
    // Takes one line at a time with its line break: the first, "product: Tarnholt", has its break
    // at index 17, so end is 18 and the next line starts there. expected must end in a line break;
    // otherwise find gives npos, adding 1 wraps to 0, and the loop would start over without end.
    const std::size_t end = expected.find('\n', start) + 1;
    indented += "  " + expected.substr(start, end - start);
    start = end;
  }
  EXPECT_NE(result.out.find("branding:\n" + indented), std::string::npos) << result.out;
}

// The studio's icon goes into the launcher as given, for its windows and
// shortcuts; show tells whose icon a launcher carries.
TEST_F(PacksmithE2e, IconIsStoredAsGivenAndShown) {
  auto result = Packsmith({"show", launcher_});
  ASSERT_EQ(result.status, 0) << result.err;
  // Before any icon is set, show marks the one present as the build's. The mark must be gone after
  // the icon command, so both states are checked.
  EXPECT_NE(result.out.find("\nicon: 256 x 256, 8-bit RGBA (the build's)\n"), std::string::npos) << result.out;
  const std::string icon = folder_ / "nordlicht.png";
  // 48 x 48 is square and within the 16 to 256 pixels allowed, and differs from the 256 of the
  // build's icon.
  e2e::WriteTestPng(icon, 48, 48, 200);
  result = Packsmith({"icon", launcher_, icon});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "icon written to " + launcher_ + "\n");
  // An accepted icon must not cause a warning either.
  EXPECT_EQ(result.err, "");
  const platform::ResourceBundle bundle = platform::ReadBundleFromFile(launcher_);
  const auto stored = bundle.Find(platform::ResourceType::Picture, "Icon");
  ASSERT_TRUE(stored);
  // The resource must equal the file byte for byte: the icon is neither scaled nor encoded again.
  EXPECT_TRUE(std::vector<std::uint8_t>(stored->begin(), stored->end()) == ReadBytes(icon));
  result = Packsmith({"show", launcher_});
  // The line break right after "RGBA" is what proves that the build's mark is no longer printed.
  EXPECT_NE(result.out.find("\nicon: 48 x 48, 8-bit RGBA\n"), std::string::npos) << result.out;
  // The launcher still reads its resources whole.
  EXPECT_EQ(RunProgram({launcher_, "--show-settings"}).status, 0);
}

}  // namespace
