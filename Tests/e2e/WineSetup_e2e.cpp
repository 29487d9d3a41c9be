// The setup.exe that packsmith setup makes, run under Wine as a player (or a
// studio's deployment) runs it: a silent install into a folder whose path holds
// spaces and non-ASCII letters, read back from the registry and the shortcuts;
// the installed launcher bringing the game up to date; a second setup over the
// first; a silent uninstall that leaves nothing of the launcher's and keeps the
// game unless /REMOVEGAME asks otherwise. The product's name is hostile to the
// setup script (quotes, "$", "${...}", "&").
//
// Run by scripts/windows-test.sh, which names the Windows launcher.exe in
// LAUNCHER_WINDOWS_EXE and gives Wine its prefix (WINEPREFIX); skipped without them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "Tests/e2e/RunProgram.h"
#include "Tests/support/ReferenceServer.h"
#include "Tests/support/ScopedEnvironment.h"
#include "Tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadBytes;
using testing_support::WriteBytes;
using e2e::Environment;
using e2e::ProgramOnPath;

// A Linux path as Wine names it (drive Z: is the root).
std::string WinePath(const fs::path& path) {
  std::string text = "Z:" + path.string();
  for (char& c : text) c = c == '/' ? '\\' : c;
  return text;
}

// The UTF-16LE bytes of an ASCII `text`, as a shell link stores paths.
std::string Utf16(const std::string& text) {
  std::string wide;
  for (const char c : text) wide += std::string{c, '\0'};
  return wide;
}

// `text` with every run of non-ASCII bytes made one "?": reg prints in the
// console's code page, the test's own paths are UTF-8.
std::string AsciiOnly(const std::string& text) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      result += text[i];
    } else if (i == 0 || static_cast<unsigned char>(text[i - 1]) < 0x80) {
      result += '?';
    }
  }
  return result;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

constexpr const char* kProduct = "Nord \"licht\" $INSTDIR ${MUI_ICON} $$ & Co";
// The registration's key and the default folder: the product, '"' made '_'.
constexpr const char* kProductFileName = "Nord _licht_ $INSTDIR ${MUI_ICON} $$ & Co";
constexpr const char* kUninstallKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

class WineSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Environment("LAUNCHER_WINDOWS_EXE").empty() || Environment("WINEPREFIX").empty()) {
      GTEST_SKIP() << "no Windows launcher.exe named in LAUNCHER_WINDOWS_EXE and no WINEPREFIX "
                      "(scripts/windows-test.sh runs these)";
    }
    wine = ProgramOnPath("wine");
    ASSERT_FALSE(wine.empty()) << "wine is not on PATH";
    // No menu entries or desktop files on this machine for the shortcuts made.
    environment.Set("WINEDLLOVERRIDES", Environment("WINEDLLOVERRIDES") + ";winemenubuilder.exe=d");
    fs::create_directories(game / "game");
    WriteBytes((game / "game/nordlicht.exe").string(), "MZ stands in for the game");
    fs::create_directories(game / "data");
    WriteBytes((game / "data/level0.dat").string(), std::string(100'000, 'L'));
    Publish();
    server = std::make_unique<testing_support::ReferenceServer>(served);
    fs::create_directories(studio);
    fs::copy_file(Environment("LAUNCHER_WINDOWS_EXE"), launcher);
    Packsmith({"settings", launcher.string(), "--news", "https://example.org/news", "--server", server->BaseUrl(),
               "--shortcut", "Nordlicht Ü", "--no-shortcut", "1", "--reserved", "0", "--game-exe",
               "game/nordlicht.exe"});
    Packsmith({"branding", launcher.string(), "--product", kProduct, "--publisher", "Studio \"$1\" `x`", "--version",
               "1.4"});
    users = fs::path(Environment("WINEPREFIX")) / "drive_c/users";
    for (const auto& entry : fs::directory_iterator(users)) {
      if (entry.path().filename() != "Public") user = entry.path();
    }
    // What an earlier run in this prefix may have left of this product.
    e2e::RunProgram({wine, "reg", "delete", std::string(kUninstallKey) + kProductFileName, "/f"});
    fs::remove_all(user / "AppData/Local/Programs" / kProductFileName);
  }

  void TearDown() override {
    if (!wine.empty()) e2e::RunProgram({ProgramOnPath("wineserver"), "-w"});
  }

  void Publish() {
    const auto result = e2e::RunProgram({PUBLISH_PATH, game.string(), served.string()});
    ASSERT_EQ(result.status, 0) << result.err;
  }

  void Packsmith(std::vector<std::string> args) {
    args.insert(args.begin(), PACKSMITH_PATH);
    const auto result = e2e::RunProgram(args);
    ASSERT_EQ(result.status, 0) << args[1] << ": " << result.out << result.err;
  }

  // Runs the uninstaller with `options`, and waits for the copy of itself it
  // goes on in.
  e2e::ProgramResult Uninstall(const std::vector<std::string>& options) {
    std::vector<std::string> argv = {wine, (install / "uninstall.exe").string()};
    argv.insert(argv.end(), options.begin(), options.end());
    auto result = e2e::RunProgram(argv);
    e2e::RunProgram({ProgramOnPath("wineserver"), "-w"});
    return result;
  }

  // Runs a Windows command line through cmd, as it would be typed: a setup's
  // "/D=" takes the rest of the line, spaces and all, without quotes.
  e2e::ProgramResult InWine(const std::string& command_line) {
    auto result = e2e::RunProgram({wine, "cmd", "/c", command_line});
    e2e::RunProgram({ProgramOnPath("wineserver"), "-w"});  // the uninstaller goes on in a copy of itself
    return result;
  }

  fs::path MakeSetup(const std::string& name) {
    const fs::path setup = studio / name;
    Packsmith({"setup", launcher.string(), setup.string()});
    return setup;
  }

  // A value of the registration as `reg query` prints it; nothing when absent.
  std::optional<std::string> Registered(const std::string& value) {
    const auto result = e2e::RunProgram({wine, "reg", "query", std::string(kUninstallKey) + kProductFileName, "/v", value});
    e2e::RunProgram({ProgramOnPath("wineserver"), "-w"});
    if (result.status != 0) return std::nullopt;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
      for (const char* type : {"REG_SZ", "REG_DWORD"}) {
        const auto at = line.find(type);
        if (line.find(value) == std::string::npos || at == std::string::npos) continue;
        std::string text = line.substr(at + std::string(type).size());
        text.erase(0, text.find_first_not_of(" \t"));
        while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
        return text;
      }
    }
    return std::nullopt;
  }

  fs::path StartMenuLink() const {
    return user / "AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Nordlicht Ü.lnk";
  }
  fs::path DesktopLink() const { return user / "Desktop/Nordlicht Ü.lnk"; }

  testing_support::TempFolder root;
  testing_support::ScopedEnvironment environment;
  std::string wine;
  fs::path game = root.Path() / "game source";
  fs::path served = root.Path() / "served";
  fs::path studio = root.Path() / "studio";
  fs::path launcher = studio / "nordlicht.exe";
  // Spaces and non-ASCII letters in the installation's own path.
  fs::path install = root.Path() / "Spiele Ünïcode" / "install folder ñ";
  fs::path users;
  fs::path user;
  std::unique_ptr<testing_support::ReferenceServer> server;
};

TEST_F(WineSetupTest, ASilentInstallRegistersUpdatesAndASilentUninstallLeavesTheGame) {
  const fs::path setup = MakeSetup("setup.exe");
  auto result = InWine(WinePath(setup) + " /S /D=" + WinePath(install));
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  ASSERT_TRUE(fs::exists(install / "nordlicht.exe"));
  EXPECT_EQ(ReadBytes((install / "nordlicht.exe").string()), ReadBytes(launcher.string()));
  EXPECT_TRUE(fs::exists(install / "uninstall.exe"));

  // The registration, with the hostile names exactly as branded.
  EXPECT_EQ(Registered("DisplayName"), kProduct);
  EXPECT_EQ(Registered("Publisher"), "Studio \"$1\" `x`");
  EXPECT_EQ(Registered("DisplayVersion"), "1.4");
  EXPECT_EQ(AsciiOnly(Registered("DisplayIcon").value_or("")), AsciiOnly(WinePath(install / "nordlicht.exe") + ",0"));
  EXPECT_EQ(AsciiOnly(Registered("QuietUninstallString").value_or("")),
            AsciiOnly("\"" + WinePath(install / "uninstall.exe") + "\" /S"));
  EXPECT_EQ(AsciiOnly(Registered("UninstallString").value_or("")),
            AsciiOnly("\"" + WinePath(install / "uninstall.exe") + "\""));
  const auto size = Registered("EstimatedSize");
  ASSERT_TRUE(size.has_value());
  EXPECT_NE(*size, "0x0");
  // Both shortcuts start the installed launcher.
  for (const fs::path& link : {StartMenuLink(), DesktopLink()}) {
    SCOPED_TRACE(link.string());
    ASSERT_TRUE(fs::exists(link));
    const auto bytes = ReadBytes(link.string());
    EXPECT_TRUE(Contains(std::string(bytes.begin(), bytes.end()), Utf16("nordlicht.exe")));
  }

  // The installed launcher brings the game up to date.
  result = e2e::RunProgram({wine, (install / "nordlicht.exe").string(), "--headless"});
  e2e::RunProgram({ProgramOnPath("wineserver"), "-w"});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(ReadBytes((install / "data/level0.dat").string()), ReadBytes((game / "data/level0.dat").string()));
  ASSERT_TRUE(fs::exists(install / "game/data.dat"));

  // Uninstalled: nothing of the launcher's, the game as it was.
  result = Uninstall({"/S"});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(e2e::Tree(install, {}), e2e::Tree(game, {}));
  EXPECT_FALSE(Registered("DisplayName").has_value());
  EXPECT_FALSE(fs::exists(StartMenuLink()));
  EXPECT_FALSE(fs::exists(DesktopLink()));
}

TEST_F(WineSetupTest, ASecondSetupUpdatesTheLauncherInPlaceAndRemoveGameEmptiesTheFolder) {
  auto result = InWine(WinePath(MakeSetup("setup-1.4.exe")) + " /S /D=" + WinePath(install));
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  WriteBytes((install / "player's notes.txt").string(), "in the installation folder");

  // A new release of the launcher; its setup run without /D finds the installation.
  Packsmith({"branding", launcher.string(), "--version", "1.5"});
  result = InWine(WinePath(MakeSetup("setup-1.5.exe")) + " /S");
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(ReadBytes((install / "nordlicht.exe").string()), ReadBytes(launcher.string()));
  EXPECT_EQ(Registered("DisplayVersion"), "1.5");
  EXPECT_TRUE(fs::exists(install / "player's notes.txt"));
  EXPECT_FALSE(fs::exists(user / "AppData/Local/Programs" / kProductFileName)) << "installed a second time";

  // Asked to, the uninstaller empties the folder setup made.
  result = Uninstall({"/S", "/REMOVEGAME"});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_FALSE(fs::exists(install));
  EXPECT_TRUE(fs::exists(install.parent_path()));
  EXPECT_FALSE(Registered("DisplayName").has_value());
}

TEST_F(WineSetupTest, NoDesktopShortcutWhenDeclinedAndRemoveGameNeverEmptiesAFolderThatWasThereBefore) {
  // The player installs into a folder of their own that already holds files.
  fs::create_directories(install);
  WriteBytes((install / "own.txt").string(), "the player's");
  // A deployment without the desktop shortcut.
  auto result = InWine(WinePath(MakeSetup("setup.exe")) + " /S /NODESKTOP /D=" + WinePath(install));
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_TRUE(fs::exists(StartMenuLink()));
  EXPECT_FALSE(fs::exists(DesktopLink()));
  result = e2e::RunProgram({wine, (install / "nordlicht.exe").string(), "--headless"});
  e2e::RunProgram({ProgramOnPath("wineserver"), "-w"});
  ASSERT_EQ(result.status, 0) << result.out << result.err;

  result = Uninstall({"/S", "/REMOVEGAME"});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  auto expected = e2e::Tree(game, {});
  expected["own.txt"] = e2e::Tree(install, {}).at("own.txt");
  EXPECT_EQ(e2e::Tree(install, {}), expected);
}

}  // namespace
