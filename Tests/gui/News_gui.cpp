// The news page in the window: drawn in the place the studio gave it, its link
// opening the player's browser; a page that fails or is too large leaves the
// place as the skin draws it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Platform/Files.h"
#include "Framework/Resources.h"
#include "Tests/gui/WindowFixture.h"
#include "Core/Branding.h"

namespace gui {
namespace {

using namespace std::chrono_literals;
using platform::TRgba;

// The demo's place for the news: beside the panel, below the castle.
constexpr NewsPlace kPlace{842, 424, 263, 160};

bool Near(TRgba pixel, TRgba wanted, int tolerance) {
  return std::abs(pixel.r - wanted.r) <= tolerance && std::abs(pixel.g - wanted.g) <= tolerance &&
         std::abs(pixel.b - wanted.b) <= tolerance;
}

class NewsTest : public WindowFixture {
 protected:
  NewsTest() {
    served_ = folder_.Path() / "served";
    for (const char* name : {"news.html", "news.css", "news.png"}) {
      std::filesystem::copy_file(std::filesystem::path(DEMO_NEWS_FOLDER) / name, served_ / name);
    }
    // The player's browser: a stand-in that notes the address it was given.
    const auto bin = folder_.Path() / "bin";
    std::filesystem::create_directories(bin);
    opened_ = folder_.Path() / "opened.txt";
    testing_support::WriteBytes((bin / "xdg-open").string(), "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" +
                                                                 opened_.string() + "'\n");
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    old_path_ = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    setenv("PATH", (bin.string() + ":" + old_path_).c_str(), 1);
    old_state_ = std::getenv("XDG_STATE_HOME") != nullptr ? std::getenv("XDG_STATE_HOME") : "";
    setenv("XDG_STATE_HOME", (folder_.Path() / "state").c_str(), 1);
  }
  ~NewsTest() override {
    process_.reset();
    setenv("PATH", old_path_.c_str(), 1);
    if (old_state_.empty()) {
      unsetenv("XDG_STATE_HOME");
    } else {
      setenv("XDG_STATE_HOME", old_state_.c_str(), 1);
    }
  }

  void PlaceNews(const NewsPlace& place) {
    platform::ResourceBundle bundle = platform::ReadBundleFromFile(launcher_);
    Branding branding = BuildDefaultBranding();
    branding.newsPlace = std::to_string(place.x) + "," + std::to_string(place.y) + "," + std::to_string(place.width) +
                         "," + std::to_string(place.height);
    bundle.Set(platform::ResourceType::RCData, kBrandingResourceId, EncodeBranding(branding));
    platform::ReplaceBundleInFile(launcher_, bundle);
  }

  // How many pixels of the news place look like `colour`.
  static int CountInPlace(const Shot& shot, TRgba colour, int tolerance = 24) {
    int count = 0;
    for (int y = kPlace.y; y < kPlace.y + kPlace.height; ++y) {
      for (int x = kPlace.x; x < kPlace.x + kPlace.width; ++x) count += Near(shot.At(x, y), colour, tolerance) ? 1 : 0;
    }
    return count;
  }

  std::string RunLog() const {
    std::ifstream in(folder_.Path() / "state/Tarnholt/launcher.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path served_;
  std::filesystem::path opened_;
  std::string old_path_;
  std::string old_state_;
};

// The demo page's colours: the heading's gold, the link's blue and the emblem's green.
constexpr TRgba kHeading{0xe8, 0xc2, 0x7a, 255};
constexpr TRgba kLink{0x7e, 0xc8, 0xff, 255};
constexpr TRgba kEmblem{0x2e, 0x8b, 0x57, 255};
constexpr TRgba kPageBackground{0x15, 0x12, 0x0e, 255};

TEST_P(NewsTest, TheNewsPageShowsInItsPlaceAndItsLinkOpensTheBrowser) {
  SetNewsPage(server_->BaseUrl() + "news.html");
  PlaceNews(kPlace);
  ASSERT_NO_FATAL_FAILURE(StartUpToDate());
  Shot shot = TakeShot();
  ASSERT_TRUE(WaitUntil(
      [&] {
        shot = TakeShot();
        return CountInPlace(shot, kHeading) > 20;
      },
      20s))
      << "no heading in the news place; run log:\n" << RunLog();
  EXPECT_GT(CountInPlace(shot, kLink), 10) << "the link's text";
  EXPECT_GT(CountInPlace(shot, kEmblem, 8), 200) << "the page's image";
  EXPECT_GT(CountInPlace(shot, kPageBackground, 6), 10000) << "the style sheet's background";
  // Nothing of the page outside its place: the page's background is not drawn
  // just left of it.
  int outside = 0;
  for (int y = kPlace.y; y < kPlace.y + kPlace.height; ++y) outside += Near(shot.At(kPlace.x - 3, y), kPageBackground, 2);
  EXPECT_LT(outside, kPlace.height / 2);
  EXPECT_TRUE(ControlsShown(shot));
  if (GetParam() == Desktop::Bare) {
    const auto bytes = WindowPicture(shot).SaveToBytes();
    ASSERT_TRUE(platform::WriteFileAtomically(GUI_NEWS_SCREENSHOT_PATH, bytes.data(), bytes.size()));
  }

  // The link: a pixel of its letters is clicked.
  int link_x = -1, link_y = -1;
  for (int y = kPlace.y; y < kPlace.y + kPlace.height && link_x < 0; ++y) {
    for (int x = kPlace.x; x < kPlace.x + kPlace.width; ++x) {
      if (Near(shot.At(x, y), kLink, 24)) {
        link_x = x, link_y = y;
        break;
      }
    }
  }
  ASSERT_GE(link_x, 0);
  const auto origin = Origin();
  display_->Click(origin.first + link_x, origin.second + link_y);
  std::string opened;
  EXPECT_TRUE(WaitUntil(
      [&] {
        std::ifstream in(opened_);
        std::getline(in, opened);
        return !opened.empty();
      },
      10s));
  EXPECT_EQ(opened, "https://tarnholt.example/en/news/winter-patch");
  // A click on the page's plain text opens nothing more.
  display_->Click(origin.first + kPlace.x + 20, origin.second + kPlace.y + 50);
  ExpectCloseEndsTheLauncher();
  std::ifstream in(opened_);
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) ++lines;
  EXPECT_EQ(lines, 1);
  EXPECT_NE(RunLog().find("news page shown: " + server_->BaseUrl() + "news.html"), std::string::npos) << RunLog();
}

// A page that cannot be shown: the place shows the skin as without news, and the
// run log says why.
TEST_P(NewsTest, APageThatFailsOrIsTooLargeLeavesThePlaceEmpty) {
  struct Case {
    const char* what;
    std::string page;  // written to served/<name> when not empty
    std::string name;
    const char* logged;
  };
  const std::string large = "<h1>Too large</h1><!--" + std::string(300 * 1024, 'x') + "-->";
  std::string deep;
  for (int i = 0; i < 400; ++i) deep += "<div style=\"color:#e8c27a\">";
  deep += "<h1>Deep</h1>";
  const Case cases[] = {
      {"a page larger than the limit", large, "large.html", "is larger than 262144 bytes"},
      {"a page the server does not have", "", "missing.html", "404"},
      {"a page nested too deep", deep, "deep.html", "nests elements deeper than 200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.page.empty()) testing_support::WriteBytes((served_ / c.name).string(), c.page);
    std::filesystem::remove(launcher_);
    std::filesystem::copy_file(LAUNCHER_WINDOW_PATH, launcher_);
    SetNewsPage(server_->BaseUrl() + c.name);
    PlaceNews(kPlace);
    std::filesystem::remove_all(folder_.Path() / "state");
    ASSERT_NO_FATAL_FAILURE(StartUpToDate());
    ASSERT_TRUE(WaitUntil([&] { return RunLog().find("news page not shown: ") != std::string::npos; }, 30s))
        << RunLog();
    EXPECT_NE(RunLog().find(c.logged), std::string::npos) << RunLog();
    const Shot shot = TakeShot();
    EXPECT_EQ(CountInPlace(shot, kPageBackground, 2), 0);
    EXPECT_EQ(CountInPlace(shot, kHeading, 10), 0);
    EXPECT_TRUE(ControlsShown(shot));
    ExpectCloseEndsTheLauncher();
    process_.reset();
  }
}

INSTANTIATE_TEST_SUITE_P(Desktops, NewsTest, testing::Values(Desktop::Bare), DesktopName);

}  // namespace
}  // namespace gui
