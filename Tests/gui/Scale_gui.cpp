// The launcher's window on a display scaled by its desktop (Xft.dpi in the X
// resource database): drawn at twice the size with the art resampled and the
// letters drawn at twice their height, its controls pressed at their scaled
// places, and operated from the keyboard (Tab, Shift+Tab, the focus mark, Enter).
#include <gtest/gtest.h>

#include <thread>

#include "Platform/Files.h"
#include "Tests/gui/WindowFixture.h"

namespace gui {
namespace {

using namespace std::chrono_literals;

// A screen large enough for the window at 200 %.
class ScaleTest : public WindowFixture {
 protected:
  static void SetUpTestSuite() { display_ = new VirtualDisplay(2400, 1500); }

  void SaveWindowPicture(const Shot& shot, const std::string& path) {
    const auto bytes = ScaledWindowPicture(shot).SaveToBytes();
    ASSERT_TRUE(platform::WriteFileAtomically(path, bytes.data(), bytes.size()));
  }
};

TEST_P(ScaleTest, AtTwiceTheDesktopsScaleTheWindowDoublesWithItsTextsAndControls) {
  ASSERT_NO_FATAL_FAILURE(StartUpToDate());
  const LetterBox design = StatusLetters(TakeShot());
  SaveWindowPicture(TakeShot(), GUI_SCALE_SCREENSHOT_PATH "-100.png");

  // The keyboard: Tab twice (Close, then Minimise), Shift+Tab back to Close, whose
  // edge shows the skin's focus mark; Enter presses it.
  RunTool({"xdotool", "windowfocus", "--sync", interactive_}, display_->Name());
  display_->PressKeys({"Tab", "Tab", "shift+Tab"});
  const auto marked = [&](const Shot& shot, int x, int y) {
    const platform::TRgba pixel = shot.At(x, y);
    return pixel.r > 220 && pixel.g > 170 && pixel.b < 130;
  };
  EXPECT_TRUE(WaitUntil([&] { return marked(TakeShot(), kCloseCentreX, 85); }, 5s));
  EXPECT_FALSE(marked(TakeShot(), kMinCentreX, 115));
  display_->PressKeys({"Return"});
  ExpectEndsWithZero();

  display_->SetXftDpi(192);
  scale_ = 200;
  // Four times the pixels to draw: a loaded machine may take longer than the fixture waits.
  ASSERT_NO_FATAL_FAILURE(StartLauncher());
  ASSERT_TRUE(WaitUntil([&] { return StartEnabled(TakeShot()); }, 90s)) << process_->ErrorOutput();
  std::this_thread::sleep_for(500ms);
  const Shot shot = TakeShot();
  EXPECT_EQ(RunTool({"xdotool", "getwindowgeometry", interactive_}, display_->Name()).out.find("2280x1440") !=
                std::string::npos,
            true);
  EXPECT_GT(shot.At(1030, 190).r, 140);  // the backdrop's moon, at twice its place
  EXPECT_TRUE(ControlsShown(shot));
  EXPECT_TRUE(DownloadedShown(shot));
  // The letters are drawn at twice their height and width, not stretched from the
  // design's (a stretched line would be exactly twice as tall, with blocky edges;
  // either way it must be about twice).
  const LetterBox scaled = StatusLetters(shot);
  EXPECT_GT(design.rows, 5);
  EXPECT_NEAR(scaled.rows, 2 * design.rows, design.rows / 3 + 1) << design.rows;
  EXPECT_GT(design.columns, 100);
  EXPECT_NEAR(scaled.columns, 2 * design.columns, design.columns / 8) << design.columns;
  SaveWindowPicture(shot, GUI_SCALE_SCREENSHOT_PATH "-200.png");

  // Close's scaled centre presses Close (at the design's place lies only the background).
  const auto origin = Origin();
  display_->Click(origin.first + kCloseCentreX * 2, origin.second + kCloseCentreY * 2);
  ExpectEndsWithZero();
}

INSTANTIATE_TEST_SUITE_P(Desktops, ScaleTest, testing::Values(Desktop::Bare), DesktopName);

}  // namespace
}  // namespace gui
