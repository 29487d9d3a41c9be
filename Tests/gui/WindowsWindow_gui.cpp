// The Windows launcher.exe's window under Wine on the suite's virtual display: the
// window with its controls after an update run, Start running the game, dragging
// by a drag handle, Close, the language chosen in ULang.dat, and the desktop
// shortcut it writes, on the bare display and under openbox. Run by
// scripts/windows-test.sh, which names the Windows build's programs in
// LAUNCHER_WINDOWS_EXE and LAUNCHER_WINDOWS_GAME and gives Wine its prefix
// (WINEPREFIX); skipped without them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "Platform/Files.h"
#include "Framework/Resources.h"
#include "Tests/gui/WindowFixture.h"
#include "Core/SettingsFormat.h"

namespace gui {
namespace {

using namespace std::chrono_literals;

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// ---- A small reader of shell link files (.lnk) ----

struct ShellLink {
  std::string target;          // the local base path of the link's target
  std::string workingFolder;
  std::string iconLocation;
};

std::uint32_t Read32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return at + 4 <= b.size() ? b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t{b[at + 3]} << 24 : 0;
}
std::uint16_t Read16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return at + 2 <= b.size() ? static_cast<std::uint16_t>(b[at] | b[at + 1] << 8) : 0;
}

// The link's target, working folder and icon (ASCII letters only are kept).
std::optional<ShellLink> ReadShellLink(const std::vector<std::uint8_t>& b) {
  if (Read32(b, 0) != 0x4C) return std::nullopt;  // header size
  const std::uint32_t flags = Read32(b, 0x14);
  std::size_t at = 0x4C;
  if (flags & 0x1) at += 2 + Read16(b, at);  // the target's ID list
  ShellLink link;
  if (flags & 0x2) {  // link info: the local base path
    const std::uint32_t size = Read32(b, at);
    if ((Read32(b, at + 8) & 0x1) != 0) {
      for (std::size_t i = at + Read32(b, at + 16); i < b.size() && b[i] != 0; ++i) link.target += static_cast<char>(b[i]);
    }
    at += size;
  }
  const bool unicode = (flags & 0x80) != 0;
  const auto read_string = [&] {
    const std::size_t count = Read16(b, at);
    std::string text;
    at += 2;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint16_t c = unicode ? Read16(b, at + 2 * i) : b[at + i];
      text += c < 0x80 ? static_cast<char>(c) : '?';
    }
    at += unicode ? 2 * count : count;
    // Some writers count a final NUL in.
    return text.substr(0, text.find('\0'));
  };
  if (flags & 0x04) read_string();  // description
  if (flags & 0x08) read_string();  // relative path
  if (flags & 0x10) link.workingFolder = read_string();
  if (flags & 0x20) read_string();  // arguments
  if (flags & 0x40) link.iconLocation = read_string();
  return link;
}

// Wine's name for a Linux path: drive Z: is the root.
std::string WinePath(const std::filesystem::path& path) {
  std::string text = "Z:" + path.string();
  for (char& c : text) c = c == '/' ? '\\' : c;
  return text;
}

class WindowsWindowTest : public WindowFixture {
 protected:
  void SetUp() override {
    if (Environment("LAUNCHER_WINDOWS_EXE").empty() || Environment("LAUNCHER_WINDOWS_GAME").empty() ||
        Environment("WINEPREFIX").empty()) {
      GTEST_SKIP() << "no Windows build named (scripts/windows-test.sh runs these)";
    }
    // The game: a Windows program that leaves a marker, published with the rest.
    const auto source = folder_.Path() / "game-source";
    std::filesystem::copy_file(Environment("LAUNCHER_WINDOWS_GAME"), source / "game/tarnholt.exe");
    Run({PUBLISH_PATH, source.string(), (folder_.Path() / "served").string()});
    game_exe_ = "game\\tarnholt.exe";
    std::filesystem::remove(launcher_);
    launcher_ = (install_ / "launcher.exe").string();
    std::filesystem::copy_file(Environment("LAUNCHER_WINDOWS_EXE"), launcher_);
    WriteSettings("1");
  }

  std::vector<std::string> LauncherCommand() const override { return {"wine", launcher_}; }

  // The settings with the test's server and game; `no_shortcut` "0" writes the shortcut.
  void WriteSettings(const std::string& no_shortcut) {
    platform::ResourceBundle bundle = platform::ReadBundleFromFile(launcher_);
    bundle.Set(platform::ResourceType::RCData, kSettingsResourceId,
               EncodeSettingsResource({"", server_->BaseUrl(), "Tarnholt", no_shortcut, "0", game_exe_}));
    platform::ReplaceBundleInFile(launcher_, bundle);
  }

  // The shortcut the launcher wrote on the Wine user's desktop, if any.
  static std::optional<std::filesystem::path> DesktopShortcut() {
    const auto users = std::filesystem::path(Environment("WINEPREFIX")) / "drive_c/users";
    if (!std::filesystem::exists(users)) return std::nullopt;
    for (const auto& user : std::filesystem::directory_iterator(users)) {
      const auto link = user.path() / "Desktop/Tarnholt.lnk";
      if (std::filesystem::exists(link)) return link;
    }
    return std::nullopt;
  }
};

TEST_P(WindowsWindowTest, AnUpToDateRunShowsTheWindowAndStartRunsTheGame) {
  ASSERT_NO_FATAL_FAILURE(StartUpToDate());
  // Let the Start button's first frames settle before the picture is taken.
  std::this_thread::sleep_for(1s);
  const Shot shot = TakeShot();
  EXPECT_GT(shot.At(1030, 190).r, 140);  // the backdrop's moon
  EXPECT_TRUE(DownloadedShown(shot));
  EXPECT_TRUE(ControlsShown(shot));
  if (GetParam() == Desktop::Bare) {
    const auto bytes = WindowPicture(shot).SaveToBytes();
    ASSERT_TRUE(platform::WriteFileAtomically(GUI_WINDOWS_SCREENSHOT_PATH, bytes.data(), bytes.size()));
  }
  ExpectStartRunsTheGame();
}

// Both windows get the launcher's icon (WM_SETICON), big and small, each resampled
// from the studio's: Wine hands them to the X server as _NET_WM_ICON.
TEST_P(WindowsWindowTest, BothWindowsCarryTheStudiosIconBigAndSmall) {
  SetIcon(StudioIcon(64));
  ASSERT_NO_FATAL_FAILURE(StartLauncher());
  const auto near = [](const platform::TRgba& a, const platform::TRgba& b) {
    return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2 && std::abs(a.a - b.a) <= 2;
  };
  for (const std::string& window : {backdrop_, interactive_}) {
    SCOPED_TRACE(window == backdrop_ ? "backdrop" : "interactive");
    const std::vector<platform::TPngImage> icons = WindowIcons(window);
    ASSERT_EQ(icons.size(), 2u);  // big and small
    EXPECT_NE(icons[0].Width(), icons[1].Width());
    for (const platform::TPngImage& icon : icons) {
      SCOPED_TRACE(icon.Width());
      const std::uint32_t x = icon.Width() / 2;
      EXPECT_TRUE(near(icon.PixelRgba(x, icon.Height() / 4), platform::TRgba{230, 180, 40, 255}))
          << int{icon.PixelRgba(x, icon.Height() / 4).r};
      EXPECT_TRUE(near(icon.PixelRgba(x, icon.Height() * 3 / 4), platform::TRgba{20, 60, 200, 128}))
          << int{icon.PixelRgba(x, icon.Height() * 3 / 4).a};
    }
  }
}

TEST_P(WindowsWindowTest, DraggingADragHandleMovesBothWindowsAndCloseEndsTheLauncher) {
  ASSERT_NO_FATAL_FAILURE(StartUpToDate());
  const auto origin = Origin();
  const int left = origin.first, top = origin.second;
  display_->Drag(left + kStatusX, top + kStatusY, 70, 40);
  EXPECT_TRUE(WaitUntil(
      [&] {
        return display_->Position(backdrop_) == std::make_pair(left + 70, top + 40) &&
               display_->Position(interactive_) == std::make_pair(left + 70, top + 40);
      },
      5s))
      << display_->Position(backdrop_).first << "," << display_->Position(interactive_).first;
  // The pointer passing over a drag handle and resting on the background moves nothing.
  const auto moved = Origin();
  display_->MoveTo(moved.first + kStatusX, moved.second + kStatusY);
  display_->MoveTo(moved.first + kBackgroundX, moved.second + kBackgroundY);
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(display_->Position(backdrop_), moved);
  EXPECT_EQ(display_->Position(interactive_), moved);
  ExpectCloseEndsTheLauncher();
}

// A press and release on the background with no time between them is a click: the
// window does not follow the pointer afterwards.
TEST_P(WindowsWindowTest, AVeryShortClickOnTheBackgroundStartsNoDrag) {
  ASSERT_NO_FATAL_FAILURE(StartUpToDate());
  const auto origin = Origin();
  for (int click = 0; click < 3; ++click) {
    SCOPED_TRACE("click " + std::to_string(click + 1));
    display_->Click(origin.first + kBackgroundX, origin.second + kBackgroundY);
    for (int step = 1; step <= 4; ++step) {
      display_->MoveTo(origin.first + kBackgroundX + 25 * step, origin.second + kBackgroundY - 20 * step);
      std::this_thread::sleep_for(100ms);
    }
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(display_->Position(backdrop_), origin);
    EXPECT_EQ(display_->Position(interactive_), origin);
  }
  EXPECT_TRUE(ControlsShown(TakeShot()));
}

// The language buttons of this skin are hidden, so the choice comes from ULang.dat;
// its texts go through the system's own text drawing.
TEST_P(WindowsWindowTest, TheLanguageFileChoosesTheTextsTheWindowDraws) { ExpectTheLanguageFileChoosesTheTexts(); }

TEST_P(WindowsWindowTest, TheDesktopShortcutPointsAtTheLauncher) {
  if (const auto old = DesktopShortcut()) std::filesystem::remove(*old);
  WriteSettings("0");
  ASSERT_NO_FATAL_FAILURE(StartLauncher());
  ASSERT_TRUE(WaitUntil([&] { return DesktopShortcut().has_value(); }, 10s));
  const auto link = ReadShellLink(testing_support::ReadBytes(DesktopShortcut()->string()));
  ASSERT_TRUE(link.has_value());
  EXPECT_EQ(link->target, WinePath(launcher_));
  // The launcher's folder, with or without its final separator.
  std::string folder = link->workingFolder;
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();
  EXPECT_EQ(folder, WinePath(install_));
  EXPECT_EQ(link->iconLocation, WinePath(launcher_));
}

INSTANTIATE_TEST_SUITE_P(Wine, WindowsWindowTest, testing::Values(Desktop::Bare, Desktop::Openbox), DesktopName);

// The window on a Windows display scaled to 200 % (LogPixels 192), on a screen
// large enough for it, and its keyboard.
class WindowsScaleTest : public WindowsWindowTest {
 protected:
  static void SetUpTestSuite() { display_ = new VirtualDisplay(2400, 1500); }
  void TearDown() override {
    if (!IsSkipped()) SetLogPixels(96);
  }
  // The display's DPI as Windows' display settings keep it.
  void SetLogPixels(int dpi) {
    for (const char* key : {"HKCU\\Control Panel\\Desktop", "HKCC\\Software\\Fonts"}) {
      Run({"wine", "reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", std::to_string(dpi), "/f"});
    }
  }
};

TEST_P(WindowsScaleTest, AtLogPixels192TheWindowDoublesWithItsTextsAndControls) {
  ASSERT_NO_FATAL_FAILURE(StartUpToDate());
  const LetterBox design = StatusLetters(TakeShot());
  // The keyboard at 100 %: Tab twice (Close, then Minimise), Shift+Tab back to
  // Close, whose edge shows the skin's focus mark; Enter presses it.
  RunTool({"xdotool", "windowfocus", "--sync", interactive_}, display_->Name());
  display_->PressKeys({"Tab", "Tab", "shift+Tab"});
  const auto marked = [&](const Shot& shot, int x, int y) {
    const platform::TRgba pixel = shot.At(x, y);
    return pixel.r > 220 && pixel.g > 170 && pixel.b < 130;
  };
  EXPECT_TRUE(WaitUntil([&] { return marked(TakeShot(), kCloseCentreX, 85); }, 10s));
  EXPECT_FALSE(marked(TakeShot(), kMinCentreX, 115));
  display_->PressKeys({"Return"});
  ExpectEndsWithZero();
  process_.reset();

  SetLogPixels(192);
  scale_ = 200;
  ASSERT_NO_FATAL_FAILURE(StartUpToDate());
  std::this_thread::sleep_for(1s);
  const Shot shot = TakeShot();
  EXPECT_NE(RunTool({"xwininfo", "-id", interactive_}, display_->Name()).out.find("Width: 2280"), std::string::npos);
  EXPECT_GT(shot.At(1030, 190).r, 140);  // the backdrop's moon, at twice its place
  EXPECT_TRUE(ControlsShown(shot));
  EXPECT_TRUE(DownloadedShown(shot));
  // The system's text drawing at twice the height, not a stretched picture of it.
  const LetterBox scaled = StatusLetters(shot);
  EXPECT_GT(design.rows, 5);
  EXPECT_GT(design.columns, 100);
  EXPECT_NEAR(scaled.rows, 2 * design.rows, design.rows / 3 + 1) << design.rows;
  EXPECT_NEAR(scaled.columns, 2 * design.columns, design.columns / 8) << design.columns;
  const auto bytes = ScaledWindowPicture(shot).SaveToBytes();
  ASSERT_TRUE(platform::WriteFileAtomically(GUI_WINDOWS_SCALE_SCREENSHOT_PATH, bytes.data(), bytes.size()));
  // Close's scaled centre presses Close.
  const auto origin = Origin();
  display_->Click(origin.first + kCloseCentreX * 2, origin.second + kCloseCentreY * 2);
  ExpectEndsWithZero();
}

INSTANTIATE_TEST_SUITE_P(Wine, WindowsScaleTest, testing::Values(Desktop::Bare), DesktopName);

}  // namespace
}  // namespace gui
