// The launcher's window on a player's desktop: both windows open and stay at one
// place, a click on the background leaves the controls above it, the pair is
// minimised and restored together, Close and Minimise answer over their whole
// button, the backdrop without a compositor shows no black, and a launcher whose
// skin or news page is broken can still be closed. Each runs on the bare display
// and under openbox; what window managers do differently (uncovering, raising,
// a compositor that comes and goes) also under icewm and xfwm4, compared with
// reference pictures.
#include <gtest/gtest.h>

#include <thread>

#include "Framework/Resources.h"
#include "Tests/gui/WindowFixture.h"
#include "Skin/PngPackFormat.h"

namespace gui {
namespace {

using namespace std::chrono_literals;
using platform::TRgba;

class DesktopTest : public WindowFixture {
 protected:
  // The backdrop as a shaped window shows it without a compositor: on the white
  // root, where `art` is mostly transparent the desktop shows, where it is mostly
  // opaque the art does.
  static testing::AssertionResult FollowsTheArtsOutline(const Shot& shot, const platform::TPngImage& art);
};

// The pack image `id` of the launcher at `path`.
platform::TPngImage LauncherPackImage(const std::string& path, std::int32_t id) {
  const platform::ResourceBundle bundle = platform::ReadBundleFromFile(path);
  const auto stored = bundle.Find(platform::ResourceType::RCData, platform::ResourceName(kImagePackResourceId));
  if (!stored) throw std::runtime_error("the launcher carries no image pack");
  const auto unsealed = UnsealImagePack(*stored);
  const auto& pack = std::get<UnsealedPack>(unsealed);
  for (const TEntry& entry : pack.entries) {
    if (entry.Id != id) continue;
    platform::TPngImage image;
    const auto region = PackImageRegion(pack, entry);
    image.LoadFromBytes({region.data(), region.size()});
    return image;
  }
  throw std::runtime_error("no image " + std::to_string(id));
}

TEST_P(DesktopTest, BothWindowsOpenAtTheSamePlace) {
  ASSERT_NO_FATAL_FAILURE(StartUpToDate());
  const auto backdrop = display_->Position(backdrop_);
  EXPECT_EQ(display_->Position(interactive_), backdrop);
  // Centred on the 1400 x 900 screen.
  EXPECT_EQ(backdrop, std::make_pair((1400 - 1140) / 2, (900 - 720) / 2));
  EXPECT_TRUE(ControlsShown(TakeShot()));
}

TEST_P(DesktopTest, AClickOnTheBackgroundLeavesTheControlsAboveIt) {
  ASSERT_NO_FATAL_FAILURE(StartUpToDate());
  const auto origin = Origin();
  const int left = origin.first, top = origin.second;
  for (int click = 0; click < 2; ++click) {
    display_->Click(left + kBackgroundX, top + kBackgroundY);
    std::this_thread::sleep_for(800ms);
    EXPECT_TRUE(ControlsShown(TakeShot())) << "after click " << click + 1;
  }
  // A click does not move the window.
  EXPECT_EQ(Origin(), std::make_pair(left, top));
  EXPECT_EQ(display_->Position(interactive_), std::make_pair(left, top));
  ExpectStartRunsTheGame();
}

// Another program's window, opened on the display while the object lives; its
// id once it shows.
class OtherWindow {
 public:
  OtherWindow(const VirtualDisplay& display, const std::string& name, int left, int top, int width, int height)
      : tool_({"xev", "-name", name, "-geometry",
               std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(left) + "+" +
                   std::to_string(top)},
              display) {
    WaitUntil(
        [&] {
          const auto ids = display.Windows(name);
          if (!ids.empty()) id_ = ids.front();
          return !id_.empty();
        },
        10s);
  }
  const std::string& Id() const { return id_; }

 private:
  BackgroundTool tool_;
  std::string id_;
};

// What window managers (and none) do differently around the launcher: uncovered
// parts of it, a click on it, a compositor coming and going; each compared with the
// reference pictures of the window.
class WindowManagerTest : public DesktopTest {};

TEST_P(WindowManagerTest, UncoveringTheBackgroundRaisesNothingAndAClickRaisesBothWindows) {
  ASSERT_NO_FATAL_FAILURE(StartUpToDate());
  EXPECT_TRUE(LooksLikeReference(TakeShot(), "window-uncomposited"));
  const auto [left, top] = Origin();
  // The player's window lies over the Start button; the launcher's background
  // shows around it.
  const OtherWindow player(*display_, "Player", left + 150, top + 350, 500, 130);
  ASSERT_FALSE(player.Id().empty());
  // Under a window manager the player works in it (a new window on the bare
  // display is on top already).
  if (GetParam() != Desktop::Bare) RunTool({"xdotool", "windowactivate", "--sync", player.Id()}, display_->Name());
  ASSERT_TRUE(WaitUntil([&] { return display_->Above(player.Id(), interactive_); }, 5s));
  const std::string focused = display_->FocusedWindow();
  {
    // A third window opens over the background and closes again: the launcher
    // only redraws what it uncovers.
    const OtherWindow passing(*display_, "Passing", left + 700, top + 580, 200, 100);
    ASSERT_FALSE(passing.Id().empty());
    std::this_thread::sleep_for(300ms);
  }
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(display_->Above(player.Id(), interactive_)) << "the controls came over the player's window";
  EXPECT_TRUE(display_->Above(player.Id(), backdrop_)) << "the backdrop came over the player's window";
  EXPECT_FALSE(StartEnabled(TakeShot())) << "Start shows over the player's window";
  EXPECT_EQ(display_->FocusedWindow(), focused) << "the focus moved";
  // A click on the background that shows brings the whole launcher up.
  display_->Click(left + kBackgroundX, top + kBackgroundY);
  EXPECT_TRUE(WaitUntil(
      [&] { return display_->Above(backdrop_, player.Id()) && display_->Above(interactive_, backdrop_); }, 5s))
      << "backdrop above the player's window " << display_->Above(backdrop_, player.Id())
      << ", controls above the backdrop " << display_->Above(interactive_, backdrop_);
  EXPECT_TRUE(ControlsShown(TakeShot()));
}

TEST_P(DesktopTest, MinimiseThenRestoreFromTheTaskbarBringsBackBothWindows) {
  ASSERT_NO_FATAL_FAILURE(StartUpToDate());
  const auto origin = Origin();
  // Minimised by the Minimise button (at its centre), then by the taskbar.
  const std::vector<std::function<void()>> minimise = {
      [&] { display_->Click(origin.first + kMinCentreX, origin.second + kMinCentreY); },
      [&] { RunTool({"xdotool", "windowminimize", backdrop_}, display_->Name()); },
  };
  for (std::size_t way = 0; way < minimise.size(); ++way) {
    SCOPED_TRACE(way == 0 ? "Minimise button" : "taskbar");
    if (GetParam() == Desktop::Bare && way > 0) break;  // no taskbar without a window manager
    minimise[way]();
    if (GetParam() == Desktop::Openbox) {
      EXPECT_TRUE(WaitUntil([&] { return !Viewable(backdrop_) && !Viewable(interactive_); }, 5s))
          << "backdrop " << Viewable(backdrop_) << ", interactive " << Viewable(interactive_);
      // The taskbar restores the window it lists: the backdrop.
      RunTool({"xdotool", "windowactivate", backdrop_}, display_->Name());
      EXPECT_TRUE(WaitUntil([&] { return Viewable(backdrop_) && Viewable(interactive_); }, 5s))
          << "backdrop " << Viewable(backdrop_) << ", interactive " << Viewable(interactive_);
    }
    std::this_thread::sleep_for(800ms);
    EXPECT_EQ(Origin(), origin);
    EXPECT_EQ(display_->Position(interactive_), origin);
    EXPECT_TRUE(ControlsShown(TakeShot()));
  }
  ExpectStartRunsTheGame();
}

TEST_P(DesktopTest, CloseAnswersAtItsCentre) {
  ASSERT_NO_FATAL_FAILURE(StartUpToDate());
  ExpectCloseEndsTheLauncher();
}

testing::AssertionResult DesktopTest::FollowsTheArtsOutline(const Shot& shot, const platform::TPngImage& art) {
  int dark_outside = 0, desktop_inside = 0;
  std::string first;
  for (std::uint32_t y = 0; y < art.Height(); ++y) {
    for (std::uint32_t x = 0; x < art.Width(); ++x) {
      const TRgba screen = shot.At(static_cast<int>(x), static_cast<int>(y));
      const bool white = screen.r > 245 && screen.g > 245 && screen.b > 245;
      if (art.PixelRgba(x, y).a < 128 && !white) {
        if (dark_outside++ == 0) first = "shown at " + std::to_string(x) + "," + std::to_string(y);
      }
      if (art.PixelRgba(x, y).a >= 128 && white) ++desktop_inside;
    }
  }
  if (dark_outside != 0) {
    return testing::AssertionFailure() << dark_outside << " window pixels where the art is transparent, first "
                                       << first;
  }
  if (desktop_inside != 0) return testing::AssertionFailure() << desktop_inside << " holes where the art is opaque";
  return testing::AssertionSuccess();
}

TEST_P(DesktopTest, WithoutACompositorTheBackdropFollowsTheArtsOutlineWithoutBlack) {
  ASSERT_NO_FATAL_FAILURE(StartUpToDate());
  EXPECT_TRUE(FollowsTheArtsOutline(TakeShot(), LauncherPackImage(launcher_, -1)));
}

// The backdrop follows a compositor that stops and starts while it shows: its art's
// hard outline when none runs, its soft edges through the compositor again when
// one does, and never black where the art is transparent.
TEST_P(WindowManagerTest, TheBackdropFollowsTheCompositorsComingAndGoing) {
  const platform::TPngImage art = LauncherPackImage(launcher_, -1);
  const auto shaped = [&] {
    return RunTool({"xwininfo", "-id", backdrop_, "-shape"}, display_->Name()).out.find("Window shape extents") !=
           std::string::npos;
  };
  // Where the art is fully transparent the desktop shows (white, or the grey
  // that xcompmgr paints the root with), not black.
  const auto black_where_transparent = [&](const Shot& shot) {
    int black = 0;
    for (std::uint32_t y = 0; y < art.Height(); y += 3) {
      for (std::uint32_t x = 0; x < art.Width(); x += 3) {
        const TRgba screen = shot.At(static_cast<int>(x), static_cast<int>(y));
        black += art.PixelRgba(x, y).a == 0 && screen.r < 60 && screen.g < 60 && screen.b < 60 ? 1 : 0;
      }
    }
    return black;
  };
  auto compositor = std::make_unique<BackgroundTool>(std::vector<std::string>{"xcompmgr"}, *display_);
  std::this_thread::sleep_for(500ms);
  ASSERT_NO_FATAL_FAILURE(StartUpToDate());
  EXPECT_FALSE(shaped());
  EXPECT_EQ(black_where_transparent(TakeShot()), 0);
  EXPECT_TRUE(LooksLikeReference(TakeShot(), "window-composited"));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    compositor.reset();
    EXPECT_TRUE(WaitUntil(shaped, 5s)) << "no shape once the compositor stopped";
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(FollowsTheArtsOutline(TakeShot(), art));
    EXPECT_TRUE(LooksLikeReference(TakeShot(), "window-uncomposited"));
    compositor = std::make_unique<BackgroundTool>(std::vector<std::string>{"xcompmgr"}, *display_);
    EXPECT_TRUE(WaitUntil([&] { return !shaped(); }, 5s)) << "still shaped once the compositor started";
    std::this_thread::sleep_for(500ms);
    const Shot shot = TakeShot();
    EXPECT_EQ(black_where_transparent(shot), 0);
    EXPECT_TRUE(ControlsShown(shot));
    EXPECT_TRUE(LooksLikeReference(shot, "window-composited"));
  }
  compositor.reset();
  ExpectCloseEndsTheLauncher();
}

TEST_P(DesktopTest, ALauncherWhoseNewsPageFailsCanBeClosed) {
  SetNewsPage("http://127.0.0.1:9/news.html");
  ASSERT_NO_FATAL_FAILURE(StartUpToDate());
  ExpectCloseEndsTheLauncher();
}

// A pack without one of the images the window asks for: the box says so, and the
// window that is left can still be closed by its Close button or, under a window
// manager, by the manager's close (Alt+F4 in openbox).
struct MissingImage {
  std::int32_t id;
  const char* what;
};

class BrokenSkinTest : public WindowFixture {};

TEST_P(BrokenSkinTest, ALauncherWhosePackLacksAnImageCanBeClosed) {
  for (const MissingImage missing : {MissingImage{-1, "background"}, MissingImage{54, "Start strip"}}) {
    for (const bool by_window_manager : {false, true}) {
      if (by_window_manager && GetParam() == Desktop::Bare) continue;
      SCOPED_TRACE(std::string(missing.what) + (by_window_manager ? ", the manager's close" : ", Close"));
      std::filesystem::remove(launcher_);
      std::filesystem::copy_file(LAUNCHER_WINDOW_PATH, launcher_);
      SetNewsPage("");
      RemovePackImage(missing.id);
      process_ = std::make_unique<LauncherProcess>(launcher_, install_.string(), *display_);
      // Every "No such image!" box is answered as a player would, until both
      // windows show and no box came for a while.
      auto last_box = std::chrono::steady_clock::now();
      const bool settled = WaitUntil(
          [&] {
            if (display_->PressReturnInBox("Tarnholt")) last_box = std::chrono::steady_clock::now();
            return FindWindows() && std::chrono::steady_clock::now() - last_box > 3s;
          },
          30s);
      ASSERT_TRUE(settled) << process_->ErrorOutput();
      std::this_thread::sleep_for(500ms);
      if (by_window_manager) {
        RunTool({"xdotool", "windowactivate", "--sync", interactive_}, display_->Name());
        RunTool({"xdotool", "key", "alt+F4"}, display_->Name());
      } else {
        const auto place = display_->Position(interactive_);
        const int left = place.first, top = place.second;
        display_->Click(left + kCloseCentreX, top + kCloseCentreY);
      }
      ExpectEndsWithZero();
      process_.reset();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopTest, testing::Values(Desktop::Bare, Desktop::Openbox), DesktopName);
INSTANTIATE_TEST_SUITE_P(Desktops, WindowManagerTest,
                         testing::Values(Desktop::Bare, Desktop::Openbox, Desktop::Icewm, Desktop::Xfwm4), DesktopName);

// Whatever the window manager's placement policy, both windows open at one place.
using PlacementTest = WindowFixture;

TEST_P(PlacementTest, BothWindowsOpenTogetherAndStayTogetherWhenDragged) {
  ASSERT_NO_FATAL_FAILURE(StartUpToDate());
  const auto origin = Origin();
  EXPECT_EQ(display_->Position(interactive_), origin);
  EXPECT_TRUE(ControlsShown(TakeShot()));
  display_->Drag(origin.first + kStatusX, origin.second + kStatusY, -50, 30);
  const auto moved = std::make_pair(origin.first - 50, origin.second + 30);
  EXPECT_TRUE(WaitUntil(
      [&] { return display_->Position(backdrop_) == moved && display_->Position(interactive_) == moved; }, 5s));
  EXPECT_TRUE(ControlsShown(TakeShot()));
}

INSTANTIATE_TEST_SUITE_P(Desktops, PlacementTest, testing::Values(Desktop::OpenboxUnderMouse), DesktopName);
INSTANTIATE_TEST_SUITE_P(Desktops, BrokenSkinTest, testing::Values(Desktop::Bare, Desktop::Openbox), DesktopName);

}  // namespace
}  // namespace gui
