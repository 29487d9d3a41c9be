// The launcher's window on a virtual display, updating a sample game from the
// reference server: what the player sees, Start, dragging, the window's shape and
// a failed full check, the language chosen in ULang.dat, on the bare display and under a window manager. Each test
// runs its own launcher in a fresh installation.
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "Framework/Resources.h"
#include "Framework/IconPicture.h"
#include "Platform/Files.h"
#include "Tests/gui/WindowFixture.h"

namespace gui {
namespace {

using namespace std::chrono_literals;

using WindowTest = WindowFixture;

TEST_P(WindowTest, AnUpToDateRunShowsTheWindowAndStartRunsTheGame) {
  ASSERT_NO_FATAL_FAILURE(StartUpToDate());
  const Shot shot = TakeShot();
  // The backdrop: the moon of the background, a bright disc.
  EXPECT_GT(shot.At(1030, 190).r, 140);
  EXPECT_TRUE(DownloadedShown(shot));
  EXPECT_TRUE(ControlsShown(shot));
  EXPECT_TRUE(platform::FileExists((install_ / "game/tarnholt").string()));
  if (GetParam() == Desktop::Bare) {
    const auto bytes = WindowPicture(shot).SaveToBytes();
    ASSERT_TRUE(platform::WriteFileAtomically(GUI_SCREENSHOT_PATH, bytes.data(), bytes.size()));
  }
  ExpectStartRunsTheGame();
}

TEST_P(WindowTest, DraggingADragHandleMovesBothWindows) {
  ASSERT_NO_FATAL_FAILURE(StartUpToDate());
  const auto origin = Origin();
  const int left = origin.first, top = origin.second;
  display_->Drag(left + kStatusX, top + kStatusY, 70, 40);
  ASSERT_TRUE(WaitUntil(
      [&] {
        return display_->Position(backdrop_) == std::make_pair(left + 70, top + 40) &&
               display_->Position(interactive_) == std::make_pair(left + 70, top + 40);
      },
      5s))
      << display_->Position(backdrop_).first << "," << display_->Position(interactive_).first;
  EXPECT_TRUE(ControlsShown(TakeShot()));
}

TEST_P(WindowTest, APressOnATransparentButtonPixelReachesTheBackdropNotTheButton) {
  ASSERT_NO_FATAL_FAILURE(StartUpToDate());
  const std::string damaged = DamageAnInstalledFile();
  const auto origin = Origin();
  const int left = origin.first, top = origin.second;
  // The Full check button's corner is fully transparent: the press drags the pair.
  display_->Drag(left + kFullCheckCornerX, top + kFullCheckCornerY, -30, -20);
  ASSERT_TRUE(WaitUntil(
      [&] {
        return display_->Position(backdrop_) == std::make_pair(left - 30, top - 20) &&
               display_->Position(interactive_) == std::make_pair(left - 30, top - 20);
      },
      5s))
      << display_->Position(backdrop_).first << "," << display_->Position(backdrop_).second << " "
      << display_->Position(interactive_).first << "," << display_->Position(interactive_).second << " from "
      << left << "," << top;
  std::this_thread::sleep_for(1500ms);
  EXPECT_FALSE(Restored(damaged));
  // Its centre is the button: the full check repairs the damaged file.
  display_->Click(left - 30 + kFullCheckX, top - 20 + kFullCheckY);
  EXPECT_TRUE(WaitUntil([&] { return Restored(damaged); }, 15s)) << process_->ErrorOutput();
  EXPECT_TRUE(WaitUntil([&] { return StartEnabled(TakeShot()); }, 15s));
}

TEST_P(WindowTest, TheCommandLinesFullCheckAndJobsAreTheWindowsToo) {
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

TEST_P(WindowTest, TheLanguageFileChoosesTheTextsTheWindowDraws) { ExpectTheLanguageFileChoosesTheTexts(); }

TEST_P(WindowTest, AFailedFullCheckLeavesStartDisabled) {
  ASSERT_NO_FATAL_FAILURE(StartUpToDate());
  server_.reset();  // the list can no longer be fetched
  const auto origin = Origin();
  const int left = origin.first, top = origin.second;
  display_->Click(left + kFullCheckX, top + kFullCheckY);
  // The run says why in a box and waits for the player to close it.
  ASSERT_TRUE(WaitUntil([&] { return display_->PressReturnIn("Unable to download"); }, 15s))
      << process_->ErrorOutput();
  EXPECT_TRUE(WaitUntil([&] { return !StartEnabled(TakeShot()); }, 10s));
  std::this_thread::sleep_for(1s);
  const Shot shot = TakeShot();
  EXPECT_FALSE(StartEnabled(shot));
  EXPECT_FALSE(DownloadedShown(shot));
  EXPECT_FALSE(process_->WaitForExit(100ms).has_value());  // the launcher goes on
}

INSTANTIATE_TEST_SUITE_P(Desktops, WindowTest, testing::Values(Desktop::Bare, Desktop::Openbox), DesktopName);

using CompositorTest = WindowFixture;

TEST_P(CompositorTest, WithACompositorTheBackdropHasAnAlphaVisualAndWithoutOneAShape) {
  const auto backdrop_details = [&] {
    const std::string depth = RunTool({"xwininfo", "-id", backdrop_}, display_->Name()).out;
    const std::string shape = RunTool({"xwininfo", "-id", backdrop_, "-shape"}, display_->Name()).out;
    return std::make_pair(depth.find("Depth: 32") != std::string::npos,
                          shape.find("Window shape extents") != std::string::npos);
  };
  {
    BackgroundTool compositor({"xcompmgr"}, *display_);
    std::this_thread::sleep_for(500ms);
    ASSERT_NO_FATAL_FAILURE(StartUpToDate());
    EXPECT_EQ(backdrop_details(), std::make_pair(true, false));
    EXPECT_TRUE(ControlsShown(TakeShot()));
    process_.reset();
  }
  ASSERT_NO_FATAL_FAILURE(StartUpToDate());
  EXPECT_EQ(backdrop_details(), std::make_pair(false, true));
}

INSTANTIATE_TEST_SUITE_P(Desktops, CompositorTest, testing::Values(Desktop::Bare), DesktopName);

using IconTest = WindowFixture;

// Both windows show the launcher's icon: the build's emblem, or the studio's once
// the launcher carries it.
TEST_P(IconTest, BothWindowsCarryTheLaunchersIcon) {
  const auto expect_icon = [&](const platform::TPngImage& icon) {
    for (const std::string& window : {backdrop_, interactive_}) {
      SCOPED_TRACE(window == backdrop_ ? "backdrop" : "interactive");
      const std::vector<platform::TPngImage> shown = WindowIcons(window);
      ASSERT_EQ(shown.size(), 1u);
      ASSERT_EQ(shown[0].Width(), icon.Width());
      ASSERT_EQ(shown[0].Height(), icon.Height());
      for (const auto& [x, y] : {std::pair<std::uint32_t, std::uint32_t>{0, 0}, {icon.Width() / 2, icon.Height() / 4},
                                 {icon.Width() / 2, icon.Height() * 3 / 4}, {icon.Width() - 1, icon.Height() - 1}}) {
        EXPECT_EQ(shown[0].PixelRgba(x, y), icon.PixelRgba(x, y)) << x << "," << y;
      }
    }
  };
  platform::TPngImage emblem;
  {
    const platform::ResourceBundle bundle = platform::ReadBundleFromFile(launcher_);
    const auto stored = bundle.Find(platform::ResourceType::Picture, platform::kIconPictureName);
    ASSERT_TRUE(stored.has_value());
    emblem.LoadFromBytes(*stored);
  }
  ASSERT_NO_FATAL_FAILURE(StartLauncher());
  expect_icon(emblem);
  process_.reset();

  const platform::TPngImage studio = StudioIcon(32);
  SetIcon(studio);
  ASSERT_NO_FATAL_FAILURE(StartLauncher());
  expect_icon(studio);
}

INSTANTIATE_TEST_SUITE_P(Desktops, IconTest, testing::Values(Desktop::Bare), DesktopName);

}  // namespace
}  // namespace gui
