#pragma once
// The fixture of the window's GUI tests: a sample game published and served by the
// reference server, a fresh installation with the windowed launcher pointed at
// it, the launcher started on the suite's virtual display (bare, or under a window
// manager), and what a test looks at: both windows, screenshots of the window's
// place, the Start button's state, the controls' presence. Test helpers; main
// thread.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Framework/Graphics/PngImage.h"
#include "Tests/gui/GuiSession.h"
#include "Tests/support/ReferenceServer.h"
#include "Tests/support/TempFolder.h"

namespace gui {

// The desktop a test runs on: the bare X server (no window manager, as the first
// GUI tests had), or a window manager that places, stacks, focuses and iconifies
// windows as a player's desktop does: Debian's openbox with its default
// configuration (smart placement) or placing new windows under the pointer,
// icewm, or xfwm4 (Xfce's, its own compositor off).
enum class Desktop { Bare, Openbox, OpenboxUnderMouse, Icewm, Xfwm4 };
std::string DesktopName(const testing::TestParamInfo<Desktop>& info);

// Places in the window (its top-left is (0, 0)), from the form.
inline constexpr int kStartX = 200, kStartY = 400;  // StartBtn, clear of its text
inline constexpr int kStartCentreX = 348, kStartCentreY = 418;
inline constexpr int kStatusX = 420, kStatusY = 523;                 // lblStatus: a drag handle
inline constexpr int kFullCheckX = 780, kFullCheckY = 520;           // FullCheckBtn's centre
inline constexpr int kFullCheckCornerX = 771, kFullCheckCornerY = 512;  // its transparent corner
inline constexpr int kCloseCentreX = 914, kCloseCentreY = 92;        // CloseBtn 908, 85, 13 x 14
inline constexpr int kMinCentreX = 929, kMinCentreY = 122;           // MinBtn 923, 115, 13 x 14
// The background alone: no control of the interactive window lies here.
inline constexpr int kBackgroundX = 600, kBackgroundY = 620;

class WindowFixture : public testing::TestWithParam<Desktop> {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();

  // Publishes the sample game, starts the server, makes the installation and the
  // window manager of the test's desktop.
  WindowFixture();
  ~WindowFixture() override;

  void Run(const std::vector<std::string>& argv);
  // The command that starts the installed launcher.
  virtual std::vector<std::string> LauncherCommand() const { return {launcher_}; }

  // Writes the launcher's settings (server address: the test's server).
  void SetNewsPage(const std::string& address);
  // Takes image `id` out of the launcher's image pack.
  void RemovePackImage(std::int32_t id);
  // Gives the launcher `icon` as its icon picture (what packsmith icon writes).
  void SetIcon(const platform::TPngImage& icon);
  // A studio's icon of `side` x `side`: gold in its upper half, half-transparent
  // blue in its lower half.
  static platform::TPngImage StudioIcon(std::uint32_t side);
  // The pictures of `window`'s _NET_WM_ICON (the icon its client gave it), as xprop
  // reads them; none when it has no icon.
  std::vector<platform::TPngImage> WindowIcons(const std::string& window) const;

  // Starts the launcher with `options` and waits until both windows show.
  void StartLauncher(const std::vector<std::string>& options = {});
  // Starts the launcher and waits until both windows show and the first run has
  // ended with Start enabled.
  void StartUpToDate(const std::vector<std::string>& options = {});
  // Finds the backdrop and the interactive window among the windows named
  // "Tarnholt"; false while there are not two of them.
  bool FindWindows();

  // Screen position of the backdrop window's top-left corner (the window's).
  std::pair<int, int> Origin() const;

  // The screen with the window's place on it, the window drawn at `scale` percent.
  struct Shot {
    platform::TPngImage screen;
    int left = 0;
    int top = 0;
    int scale = 100;
    // The window's pixel at design place (x, y) (the middle of its device pixels at
    // the scale); black outside the screen.
    platform::TRgba At(int x, int y) const;
    // The window's device pixel (x, y); black outside the screen.
    platform::TRgba AtDevice(int x, int y) const;
  };
  Shot TakeShot() const;

  // Enabled, the Start button is gold; disabled, stone grey. Its pictures shimmer
  // (animated frames), so a patch of it is averaged rather than one pixel read.
  static platform::TRgba StartColour(const Shot& shot);
  static bool StartEnabled(const Shot& shot);
  // The Downloaded line: dark letters on the parchment ribbon where the label lies
  // (without it the sky of the background shows there).
  static bool DownloadedShown(const Shot& shot);
  // The interactive window's controls show at their places: Start (enabled), the
  // status line's letters, the total bar's gold fill, and Close's light glyph.
  // Says what is missing.
  static testing::AssertionResult ControlsShown(const Shot& shot);
  // Whether each window is mapped and viewable on the screen.
  bool Viewable(const std::string& window) const;

  // Clicks Start and checks that the game starts and the launcher ends with 0.
  void ExpectStartRunsTheGame();
  // Clicks Close and checks that the launcher ends with 0.
  void ExpectCloseEndsTheLauncher();
  // Checks that the launcher ends with 0 within 20 seconds; otherwise says what
  // it wrote on its error output.
  void ExpectEndsWithZero();

  // How wide the status line's and the Downloaded line's texts are drawn: the
  // number of pixel columns that hold their letters.
  struct TextWidths {
    int status = 0;
    int downloaded = 0;
  };
  static TextWidths MeasureTexts(const Shot& shot);
  // The status line's letters in device pixels: how tall and how wide the line
  // of letters is.
  struct LetterBox {
    int rows = 0;
    int columns = 0;
  };
  static LetterBox StatusLetters(const Shot& shot);
  // Starts the launcher up to date with `choice` in ULang.dat beside the game
  // (empty: no file), measures its texts and closes it.
  TextWidths TextsWithLanguageFile(const std::string& choice);
  // The language in ULang.dat reaches the window: the Portuguese and Spanish
  // texts, longer than the English ones, are drawn wider, and the file is left
  // as it was.
  void ExpectTheLanguageFileChoosesTheTexts();

  // Damages one installed file of the sample game; returns its path below the
  // installation. A full check brings it back; a normal run trusts its time.
  std::string DamageAnInstalledFile() const;
  bool Restored(const std::string& relative) const;

  // The window's 1140 x 720 pixels out of a screenshot.
  static platform::TPngImage WindowPicture(const Shot& shot);
  // The window's picture at a quarter of its size (each 4 x 4 block averaged),
  // with the Start button's place, which shimmers, painted black.
  static platform::TPngImage ReferenceView(const Shot& shot);
  // Whether ReferenceView(shot) matches the stored reference picture `name`
  // (Tests/gui/reference/NAME.png) but for small differences; says where not, and
  // leaves what it saw beside the build's screenshots. With GUI_WRITE_REFERENCES=1
  // in the environment it stores the picture as the reference instead.
  static testing::AssertionResult LooksLikeReference(const Shot& shot, const std::string& name);
  // The screen's part covered by the window at the shot's scale.
  static platform::TPngImage ScaledWindowPicture(const Shot& shot);

  static VirtualDisplay* display_;
  testing_support::TempFolder folder_;
  std::unique_ptr<testing_support::ReferenceServer> server_;
  std::unique_ptr<BackgroundTool> window_manager_;
  std::filesystem::path install_;
  std::string launcher_;
  std::string game_exe_ = "game/tarnholt";  // the settings' game, below the installation
  std::unique_ptr<LauncherProcess> process_;
  std::string backdrop_;
  std::string interactive_;
  // The scale the launcher is expected to draw at (the display's): shots read
  // design places through it.
  int scale_ = 100;
};

}  // namespace gui
