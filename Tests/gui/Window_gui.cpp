// The launcher's window on a virtual display, updating a sample game from the
// reference server: what the player sees, Start, dragging, the window's shape and
// a failed full check. Each test runs its own launcher in a fresh installation.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include "Platform/Files.h"
#include "Platform/Resources.h"
#include "Tests/gui/GuiSession.h"
#include "Tests/support/ReferenceServer.h"
#include "Tests/support/TempFolder.h"
#include "Units/SettingsFormat.h"

namespace {

using namespace std::chrono_literals;
using platform::TRgba;

// Places in the window (its top-left is (0, 0)), from the form.
constexpr int kStartX = 200, kStartY = 400;        // StartBtn, clear of its text
constexpr int kStartCentreX = 348, kStartCentreY = 418;
constexpr int kStatusX = 420, kStatusY = 523;      // lblStatus: a drag handle
constexpr int kFullCheckX = 780, kFullCheckY = 520;  // FullCheckBtn's centre
constexpr int kFullCheckCornerX = 771, kFullCheckCornerY = 512;  // its transparent corner

class WindowTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { display_ = new gui::VirtualDisplay(); }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }

  WindowTest() {
    // A small sample game, published and served as a maker would.
    const auto source = folder_.Path() / "game-source";
    const auto served = folder_.Path() / "served";
    Run({"bash", SAMPLE_GAME_SCRIPT, source.string(), "4", "0"});
    Run({PUBLISH_PATH, source.string(), served.string()});
    server_ = std::make_unique<testing_support::ReferenceServer>(served);
    // The launcher in a fresh installation folder, its settings pointing there.
    install_ = folder_.Path() / "install";
    std::filesystem::create_directories(install_);
    launcher_ = (install_ / "launcher").string();
    std::filesystem::copy_file(LAUNCHER_WINDOW_PATH, launcher_);
    platform::ResourceBundle bundle = platform::ReadBundleFromFile(launcher_);
    bundle.Set(platform::ResourceType::RCData, kSettingsResourceId,
               EncodeSettingsResource({"", server_->BaseUrl(), "Tarnholt", "1", "0", "game/tarnholt"}));
    platform::ReplaceBundleInFile(launcher_, bundle);
  }

  void Run(const std::vector<std::string>& argv) {
    const gui::ToolResult result = gui::RunTool(argv, display_->Name());
    ASSERT_EQ(result.status, 0) << argv[0] << ": " << result.out;
  }

  // Starts the launcher and waits until both windows show and the first run has
  // ended with Start enabled.
  void StartUpToDate(const std::vector<std::string>& options = {}) {
    process_ = std::make_unique<gui::LauncherProcess>(launcher_, install_.string(), *display_, options);
    ASSERT_TRUE(gui::WaitUntil([&] { return display_->Windows("Tarnholt").size() == 2; }, 20s))
        << process_->ErrorOutput();
    window_ = display_->Windows("Tarnholt").front();
    ASSERT_TRUE(gui::WaitUntil([&] { return StartEnabled(TakeShot()); }, 30s)) << process_->ErrorOutput();
  }

  std::pair<int, int> Origin() const { return display_->Position(window_); }

  // The screen with the window's place on it.
  struct Shot {
    platform::TPngImage screen;
    int left = 0;
    int top = 0;
    // Pixel (x, y) of the window.
    TRgba At(int x, int y) const {
      return screen.PixelRgba(static_cast<std::uint32_t>(left + x), static_cast<std::uint32_t>(top + y));
    }
  };
  Shot TakeShot() const {
    const auto origin = Origin();
    return Shot{display_->Screenshot(), origin.first, origin.second};
  }

  // Enabled, the Start button is gold; disabled, stone grey.
  static bool StartEnabled(const Shot& shot) {
    const TRgba pixel = shot.At(kStartX, kStartY);
    return pixel.r > 170 && pixel.r - pixel.b > 60;
  }

  // Dark letters on the parchment ribbon where the Downloaded label lies.
  static int DownloadedTextPixels(const Shot& shot) {
    int count = 0;
    for (int y = 10; y < 28; ++y) {
      for (int x = 10; x < 400; ++x) count += shot.At(x, y).r < 170 ? 1 : 0;
    }
    return count;
  }

  // Damages one installed file of the sample game; returns its path below the
  // installation. A full check brings it back; a normal run trusts its time.
  std::string DamageAnInstalledFile() const {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(install_ / "data")) {
      if (!entry.is_regular_file()) continue;
      const std::string relative = std::filesystem::relative(entry.path(), install_).string();
      testing_support::WriteBytes(entry.path().string(), "damaged");
      return relative;
    }
    ADD_FAILURE() << "no installed file to damage";
    return {};
  }

  bool Restored(const std::string& relative) const {
    return testing_support::ReadBytes((install_ / relative).string()) ==
           testing_support::ReadBytes((folder_.Path() / "game-source" / relative).string());
  }

  // The window's 1140 x 720 pixels out of a screenshot.
  static platform::TPngImage WindowPicture(const Shot& shot) {
    platform::TPngImage picture = platform::TPngImage::Create(platform::TPngColorType::RGB, 8, 1140, 720);
    for (std::uint32_t y = 0; y < 720; ++y) {
      auto row = picture.Row(y);
      for (std::uint32_t x = 0; x < 1140; ++x) {
        const TRgba p = shot.At(static_cast<int>(x), static_cast<int>(y));
        row[x * 3] = p.r, row[x * 3 + 1] = p.g, row[x * 3 + 2] = p.b;
      }
    }
    return picture;
  }

  static gui::VirtualDisplay* display_;
  testing_support::TempFolder folder_;
  std::unique_ptr<testing_support::ReferenceServer> server_;
  std::filesystem::path install_;
  std::string launcher_;
  std::unique_ptr<gui::LauncherProcess> process_;
  std::string window_;
};

gui::VirtualDisplay* WindowTest::display_ = nullptr;

TEST_F(WindowTest, AnUpToDateRunShowsTheWindowAndStartRunsTheGame) {
  ASSERT_NO_FATAL_FAILURE(StartUpToDate());
  const Shot shot = TakeShot();
  // The backdrop: the moon of the background, a bright disc.
  EXPECT_GT(shot.At(1030, 190).r, 140);
  EXPECT_GT(DownloadedTextPixels(shot), 100);
  EXPECT_TRUE(platform::FileExists((install_ / "game/tarnholt").string()));
  const auto bytes = WindowPicture(shot).SaveToBytes();
  ASSERT_TRUE(platform::WriteFileAtomically(GUI_SCREENSHOT_PATH, bytes.data(), bytes.size()));

  const auto origin = Origin();
  const int left = origin.first, top = origin.second;
  display_->Click(left + kStartCentreX, top + kStartCentreY);
  EXPECT_EQ(process_->WaitForExit(20s), 0) << process_->ErrorOutput();
  EXPECT_TRUE(gui::WaitUntil([&] { return platform::FileExists((install_ / "game/ran.marker").string()); }, 10s));
}

TEST_F(WindowTest, DraggingADragHandleMovesBothWindows) {
  ASSERT_NO_FATAL_FAILURE(StartUpToDate());
  const auto windows = display_->Windows("Tarnholt");
  const auto origin = Origin();
  const int left = origin.first, top = origin.second;
  display_->Drag(left + kStatusX, top + kStatusY, 70, 40);
  ASSERT_TRUE(gui::WaitUntil(
      [&] {
        return display_->Position(windows[0]) == std::make_pair(left + 70, top + 40) &&
               display_->Position(windows[1]) == std::make_pair(left + 70, top + 40);
      },
      5s))
      << display_->Position(windows[0]).first << "," << display_->Position(windows[1]).first;
}

TEST_F(WindowTest, APressOnATransparentButtonPixelReachesTheBackdropNotTheButton) {
  ASSERT_NO_FATAL_FAILURE(StartUpToDate());
  const std::string damaged = DamageAnInstalledFile();
  const auto windows = display_->Windows("Tarnholt");
  const auto origin = Origin();
  const int left = origin.first, top = origin.second;
  // The Full check button's corner is fully transparent: the press drags the pair.
  display_->Drag(left + kFullCheckCornerX, top + kFullCheckCornerY, -30, -20);
  ASSERT_TRUE(gui::WaitUntil(
      [&] {
        return display_->Position(windows[0]) == std::make_pair(left - 30, top - 20) &&
               display_->Position(windows[1]) == std::make_pair(left - 30, top - 20);
      },
      5s))
      << display_->Position(windows[0]).first << "," << display_->Position(windows[0]).second << " "
      << display_->Position(windows[1]).first << "," << display_->Position(windows[1]).second << " from " << left
      << "," << top;
  std::this_thread::sleep_for(1500ms);
  EXPECT_FALSE(Restored(damaged));
  // Its centre is the button: the full check repairs the damaged file.
  display_->Click(left - 30 + kFullCheckX, top - 20 + kFullCheckY);
  EXPECT_TRUE(gui::WaitUntil([&] { return Restored(damaged); }, 15s)) << process_->ErrorOutput();
  EXPECT_TRUE(gui::WaitUntil([&] { return StartEnabled(TakeShot()); }, 15s));
}

TEST_F(WindowTest, TheCommandLinesFullCheckAndJobsAreTheWindowsToo) {
  ASSERT_NO_FATAL_FAILURE(StartUpToDate());
  process_.reset();
  const std::string damaged = DamageAnInstalledFile();
  // A plain start trusts the stored time and leaves the damage...
  ASSERT_NO_FATAL_FAILURE(StartUpToDate());
  EXPECT_FALSE(Restored(damaged));
  process_.reset();
  // ...the full check asked on the command line repairs it at once.
  ASSERT_NO_FATAL_FAILURE(StartUpToDate({"--full-check", "--jobs", "1"}));
  EXPECT_TRUE(Restored(damaged)) << process_->ErrorOutput();
}

TEST_F(WindowTest, AFailedFullCheckLeavesStartDisabled) {
  ASSERT_NO_FATAL_FAILURE(StartUpToDate());
  server_.reset();  // the list can no longer be fetched
  const auto origin = Origin();
  const int left = origin.first, top = origin.second;
  display_->Click(left + kFullCheckX, top + kFullCheckY);
  // The run says why in a box and waits for the player to close it.
  ASSERT_TRUE(gui::WaitUntil([&] { return display_->PressReturnIn("Unable to download"); }, 15s))
      << process_->ErrorOutput();
  EXPECT_TRUE(gui::WaitUntil([&] { return !StartEnabled(TakeShot()); }, 10s));
  std::this_thread::sleep_for(1s);
  const Shot shot = TakeShot();
  EXPECT_FALSE(StartEnabled(shot));
  EXPECT_EQ(DownloadedTextPixels(shot), 0);
  EXPECT_FALSE(process_->WaitForExit(100ms).has_value());  // the launcher goes on
}

TEST_F(WindowTest, WithACompositorTheBackdropHasAnAlphaVisualAndWithoutOneAShape) {
  const auto backdrop_details = [&] {
    // The backdrop is the window created first: the lower of the two in the tree.
    const gui::ToolResult tree = gui::RunTool({"xwininfo", "-root", "-tree"}, display_->Name());
    std::string backdrop;
    std::istringstream lines(tree.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.find("\"Tarnholt\"") == std::string::npos) continue;
      std::istringstream words(line);
      words >> backdrop;  // the last listed is the bottom of the stack
    }
    const std::string depth = gui::RunTool({"xwininfo", "-id", backdrop}, display_->Name()).out;
    const std::string shape = gui::RunTool({"xwininfo", "-id", backdrop, "-shape"}, display_->Name()).out;
    return std::make_pair(depth.find("Depth: 32") != std::string::npos,
                          shape.find("Window shape extents") != std::string::npos);
  };
  {
    gui::BackgroundTool compositor({"xcompmgr"}, *display_);
    std::this_thread::sleep_for(500ms);
    ASSERT_NO_FATAL_FAILURE(StartUpToDate());
    EXPECT_EQ(backdrop_details(), std::make_pair(true, false));
    process_.reset();
  }
  ASSERT_NO_FATAL_FAILURE(StartUpToDate());
  EXPECT_EQ(backdrop_details(), std::make_pair(false, true));
}

}  // namespace
