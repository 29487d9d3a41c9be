/*
 * Prepares a complete launcher installation for a GUI test, runs it on a virtual display and
 * judges it by the pixels of screenshots. The constructor publishes a sample game, serves it,
 * writes the server's address into a fresh copy of the launcher and starts the window manager the
 * test parameter names. A start then polls until both launcher windows are found, and stores their
 * ids for every later picture and click. Window positions are given in the design's 1140 x 720
 * coordinates; a shot carries the window's origin and scale and turns them into screen pixels. The
 * display is shared by the tests of a suite, while folders, server and processes belong to one
 * test.
 */
#include "Tests/gui/WindowFixture.h"
#include "Framework/IconPicture.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "Platform/Files.h"
#include "Framework/Resources.h"
#include "Skin/PngPackFormat.h"
#include "Core/SettingsFormat.h"

namespace gui {

using namespace std::chrono_literals;
using platform::TRgba;

namespace {

// A line of text in the window: its strip [left, right) x [top, bottom) and how
// a pixel of its letters looks there.
struct TextLine {
  // Design coordinates, as at a scale of 100. Shot::At converts them for a scaled window;
  // StatusLetters scales the edges itself and reads device pixels.
  int left, top, right, bottom;
  // A plain function pointer: the lambdas below capture nothing, so they convert to it and the
  // constants can stay constexpr.
  bool (*isLetter)(TRgba);
};
// Light letters on the dark panel.
constexpr TextLine kStatusLine{230, 513, 768, 533, [](TRgba p) { return p.r > 120; }};
// Dark brown letters on the parchment ribbon.
constexpr TextLine kDownloadedLine{10, 10, 400, 28, [](TRgba p) { return p.r > 60 && p.r < 170 && p.r > p.b + 15; }};

}  // namespace

// Null outside a running suite. The fixture's constructor already uses it, so SetUpTestSuite must
// have run before.
VirtualDisplay* WindowFixture::display_ = nullptr;

// GoogleTest puts the result into the test's name, so it must be unique for each parameter and
// hold no spaces or punctuation.
std::string DesktopName(const testing::TestParamInfo<Desktop>& info) {
  switch (info.param) {
    case Desktop::Bare: return "BareDisplay";
    case Desktop::Openbox: return "Openbox";
    case Desktop::OpenboxUnderMouse: return "OpenboxPlacingUnderTheMouse";
    case Desktop::Icewm: return "Icewm";
    case Desktop::Xfwm4: return "Xfwm4";
  }
  return "Unknown";
}

// A derived suite can hide this with its own SetUpTestSuite to get another screen size, as
// ScaleTest does with 2400 x 1500. It must still fill display_, which TearDownTestSuite deletes.
void WindowFixture::SetUpTestSuite() { display_ = new VirtualDisplay(); }

void WindowFixture::TearDownTestSuite() {
  delete display_;
  display_ = nullptr;
}

// The order matters: the server needs the published folder, and SetNewsPage needs both the
// server's address and the launcher's copy to write it into. The launcher itself is not started
// here, so a test can still change its resources.
WindowFixture::WindowFixture() {
  // A small sample game, published and served as a maker would.
  const auto source = folder_.Path() / "game-source";
  const auto served = folder_.Path() / "served";
  // A failed assertion in Run leaves only Run, so the constructor goes on. The fatal failure is
  // still recorded, and GoogleTest then skips the test's body.
  Run({"bash", SAMPLE_GAME_SCRIPT, source.string(), "4", "0"});
  Run({PUBLISH_PATH, source.string(), served.string()});
  server_ = std::make_unique<testing_support::ReferenceServer>(served);
  // The launcher in a fresh installation folder, its settings pointing there.
  install_ = folder_.Path() / "install";
  std::filesystem::create_directories(install_);
  launcher_ = (install_ / "launcher").string();
  std::filesystem::copy_file(LAUNCHER_WINDOW_PATH, launcher_);
  // Needed even without a news page, because the same settings resource tells the launcher which
  // server to ask.
  SetNewsPage("");
  if (GetParam() == Desktop::Icewm || GetParam() == Desktop::Xfwm4) {
    const std::vector<std::string> command =
        GetParam() == Desktop::Icewm ? std::vector<std::string>{"icewm"}
                                     : std::vector<std::string>{"bash", XFWM4_SESSION_SCRIPT, "--compositor=off"};
    window_manager_ = std::make_unique<BackgroundTool>(command, *display_);
  } else if (GetParam() != Desktop::Bare) {
    std::vector<std::string> command{"openbox", "--sm-disable"};
    if (GetParam() == Desktop::OpenboxUnderMouse) {
      const std::string configuration = (folder_.Path() / "openbox-rc.xml").string();
      testing_support::WriteBytes(configuration,
                                  "<?xml version=\"1.0\"?>\n"
                                  "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
                                  "  <placement><policy>UnderMouse</policy><center>no</center></placement>\n"
                                  "</openbox_config>\n");
      command.insert(command.end(), {"--config-file", configuration});
      // The pointer away from the centre, where the launcher asks to be.
      display_->MoveTo(1300, 850);
    }
    window_manager_ = std::make_unique<BackgroundTool>(command, *display_);
  }
  // Stays null on the bare display, where there is nothing to wait for.
  if (window_manager_) {
    // The manager is ready once it names itself on the root window.
    const bool ready = WaitUntil(
        [&] {
          // xprop prints "window id" only when the property is set; for a missing one it reports
          // that it was not found.
          return RunTool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, display_->Name()).out.find("window id") !=
                 std::string::npos;
        },
        10s);
    // Not a fatal failure: the test is marked as failed but its body still runs.
    if (!ready) ADD_FAILURE() << "the window manager did not start";
  }
}

WindowFixture::~WindowFixture() {
  // The launcher ends before its window manager and its server.
  process_.reset();
  // Does nothing on the bare display. There the wait below finds no claim on the root window and
  // has nothing to wait for.
  window_manager_.reset();
  // The next test's manager must not meet this one's claim on the screen.
  WaitUntil(
      [&] {
        // The display outlives the test, so a manager's claim could too. The wait's result is not
        // checked: a claim that stays longer than 5 s does not fail this test.
        return RunTool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, display_->Name()).out.find("window id") ==
               std::string::npos;
      },
      5s);
}

// Returns void because ASSERT_EQ leaves its function with a plain return. A caller that must stop
// on failure has to check HasFatalFailure itself.
void WindowFixture::Run(const std::vector<std::string>& argv) {
  const ToolResult result = RunTool(argv, display_->Name());
  ASSERT_EQ(result.status, 0) << argv[0] << ": " << result.out;
}

// Reads the whole bundle, replaces one entry and writes it back, so the launcher's other resources
// are kept. The server must already exist, since its address goes into the same entry.
void WindowFixture::SetNewsPage(const std::string& address) {
  platform::ResourceBundle bundle = platform::ReadBundleFromFile(launcher_);
  bundle.Set(platform::ResourceType::RCData, kSettingsResourceId,
             EncodeSettingsResource({address, server_->BaseUrl(), "Tarnholt", "1", "0", game_exe_}));
  platform::ReplaceBundleInFile(launcher_, bundle);
}

// Changes the launcher's file in the same way as SetNewsPage, so it belongs before the start of
// the launcher that should show the icon.
void WindowFixture::SetIcon(const platform::TPngImage& icon) {
  platform::ResourceBundle bundle = platform::ReadBundleFromFile(launcher_);
  bundle.Set(platform::ResourceType::Picture, platform::kIconPictureName, icon.SaveToBytes());
  platform::ReplaceBundleInFile(launcher_, bundle);
}

// The upper half is opaque gold (230, 180, 40), the lower half a half-transparent blue (20, 60,
// 200 at alpha 128). A flipped picture, swapped colour channels or a lost alpha therefore each
// change the pixels. With an odd side the extra row is blue: side 5 gives two gold rows and three
// blue.
platform::TPngImage WindowFixture::StudioIcon(std::uint32_t side) {
  platform::TPngImage icon = platform::TPngImage::Create(platform::TPngColorType::RGBA, 8, side, side);
  for (std::uint32_t y = 0; y < side; ++y) {
    const bool upper = y < side / 2;
    const std::uint8_t pixel[4] = {static_cast<std::uint8_t>(upper ? 230 : 20), static_cast<std::uint8_t>(upper ? 180 : 60),
                                   static_cast<std::uint8_t>(upper ? 40 : 200), static_cast<std::uint8_t>(upper ? 255 : 128)};
    for (std::uint32_t x = 0; x < side; ++x) std::copy(pixel, pixel + 4, icon.Row(y).begin() + x * 4);
  }
  return icon;
}

// Has xprop print the icon property as unsigned decimal numbers separated by commas, then cuts
// that list into pictures. The length option raises the limit on how much of the property is read,
// as large icons take many values. A window without the property gives an empty result.
std::vector<platform::TPngImage> WindowFixture::WindowIcons(const std::string& window) const {
  const std::string out =
      RunTool({"xprop", "-id", window, "-notype", "-len", "4194304", "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON"},
              display_->Name())
          .out;
  std::vector<std::uint32_t> values;
  if (const auto equals = out.find(" = "); equals != std::string::npos) {
    std::istringstream numbers(out.substr(equals + 3));
    // The numbers after the first start with a space, which std::stoul skips.
    for (std::string number; std::getline(numbers, number, ',');) {
      values.push_back(static_cast<std::uint32_t>(std::stoul(number)));
    }
  }
  // Pictures back to back: width, height, then one ARGB value a pixel.
  std::vector<platform::TPngImage> icons;
  // Goes on only while both a width and a height are left to read.
  for (std::size_t at = 0; at + 2 <= values.size();) {
    const std::uint32_t width = values[at], height = values[at + 1];
    // A zero side or a picture running past the end stops the reading and keeps the pictures found
    // so far. A 16 x 16 icon needs 2 + 256 = 258 values. The product is taken in std::size_t, so
    // large sides do not wrap at 32 bits.
    if (width == 0 || height == 0 || at + 2 + std::size_t{width} * height > values.size()) break;
    platform::TPngImage icon = platform::TPngImage::Create(platform::TPngColorType::RGBA, 8, width, height);
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint32_t argb = values[at + 2 + std::size_t{y} * width + x];
        // Reorders ARGB to the picture's RGBA: 0x80143CC8 becomes 20, 60, 200 with alpha 128, the
        // lower colour of StudioIcon.
        const std::uint8_t pixel[4] = {static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8),
                                       static_cast<std::uint8_t>(argb), static_cast<std::uint8_t>(argb >> 24)};
        std::copy(pixel, pixel + 4, icon.Row(y).begin() + x * 4);
      }
    }
    icons.push_back(std::move(icon));
    at += 2 + std::size_t{width} * height;
  }
  return icons;
}

// Unpacks the launcher's image pack, collects every entry but `id` and builds a new pack from
// them. The assertions come before the write, so when one fails the launcher's file stays as it
// was.
void WindowFixture::RemovePackImage(std::int32_t id) {
  platform::ResourceBundle bundle = platform::ReadBundleFromFile(launcher_);
  const auto stored = bundle.Find(platform::ResourceType::RCData, platform::ResourceName(kImagePackResourceId));
  ASSERT_TRUE(stored.has_value()) << "the launcher carries no image pack";
  const auto unsealed = UnsealImagePack(*stored);
  ASSERT_TRUE(std::holds_alternative<UnsealedPack>(unsealed));
  const auto& pack = std::get<UnsealedPack>(unsealed);
  std::vector<PackImage> kept;
  for (const TEntry& entry : pack.entries) {
    if (entry.Id == id) continue;
    platform::TPngImage image;
    const auto region = PackImageRegion(pack, entry);
    image.LoadFromBytes({region.data(), region.size()});
    kept.push_back(PackImage{entry.Id, image.SaveToBytes()});
  }
  // Exactly one entry must have been dropped. With an unknown id nothing is missing, with an id
  // used twice two are, and both fail here.
  ASSERT_EQ(kept.size() + 1, pack.entries.size()) << "the pack has no image " << id;
  bundle.Set(platform::ResourceType::RCData, platform::ResourceName(kImagePackResourceId), BuildImagePack(kept));
  platform::ReplaceBundleInFile(launcher_, bundle);
}

// Made to be polled: it returns false while the launcher is still mapping its windows. The stored
// ids are valid only after it has returned true.
bool WindowFixture::FindWindows() {
  std::vector<std::string> windows;
  for (const std::string& window : display_->Windows("Tarnholt")) {
    // Message boxes have the same title but no class ("launcher", under Wine
    // "launcher.exe").
    const std::string type = RunTool({"xprop", "-id", window, "WM_CLASS"}, display_->Name()).out;
    // The quotes are part of the search, so a longer class name that merely contains "launcher"
    // does not match.
    if (type.find("\"launcher\"") != std::string::npos || type.find("\"launcher.exe\"") != std::string::npos) {
      windows.push_back(window);
    }
  }
  if (windows.size() != 2) return false;
  // Ids from an earlier start must not fill a gap left by this search.
  backdrop_.clear();
  interactive_.clear();
  for (const std::string& window : windows) {
    // The interactive window has no taskbar entry of its own.
    const std::string state = RunTool({"xprop", "-id", window, "_NET_WM_STATE"}, display_->Name()).out;
    (state.find("_NET_WM_STATE_SKIP_TASKBAR") != std::string::npos ? interactive_ : backdrop_) = window;
  }
  // Until the interactive window carries its taskbar state, both windows land in backdrop_ and the
  // other id stays empty; the caller then polls again.
  return !backdrop_.empty() && !interactive_.empty() && backdrop_ != interactive_;
}

// Returns once both windows exist, which does not mean that the update is done; StartUpToDate
// waits for that as well. A launcher started earlier should have ended, because the new one is
// started before the assignment destroys the old process object.
void WindowFixture::StartLauncher(const std::vector<std::string>& options) {
  std::vector<std::string> command = LauncherCommand();
  command.insert(command.end(), options.begin(), options.end());
  process_ = std::make_unique<LauncherProcess>(command, install_.string(), *display_);
  // Generous: a launcher under Wine on a loaded machine takes many seconds to map.
  ASSERT_TRUE(WaitUntil([&] { return FindWindows(); }, 60s)) << process_->ErrorOutput();
}

// The enabled Start button is the sign that the update has finished. The assertion in
// StartLauncher leaves only that function, hence the check around the call.
void WindowFixture::StartUpToDate(const std::vector<std::string>& options) {
  ASSERT_NO_FATAL_FAILURE(StartLauncher(options));
  ASSERT_TRUE(WaitUntil([&] { return StartEnabled(TakeShot()); }, 30s)) << process_->ErrorOutput();
}

// Asked anew at each call, as the window may have moved. Clicks and shots count from the
// backdrop's corner, not from that of the interactive window.
std::pair<int, int> WindowFixture::Origin() const { return display_->Position(backdrop_); }

TRgba WindowFixture::Shot::At(int x, int y) const {
  // Takes the middle of the design pixel and scales it. At 100 the result is x itself; at 200, x =
  // 500 gives 1001 * 200 / 200 = 1001, inside the doubled pixel's 1000 to 1001.
  return AtDevice((2 * x + 1) * scale / 200, (2 * y + 1) * scale / 200);
}

TRgba WindowFixture::Shot::AtDevice(int x, int y) const {
  const int sx = left + x, sy = top + y;
  // A window may reach over the screen's edge. Pixels out there read as black, which passes
  // neither for a letter nor for gold. The test for negative values must come before the casts to
  // unsigned.
  if (sx < 0 || sy < 0 || static_cast<std::uint32_t>(sx) >= screen.Width() ||
      static_cast<std::uint32_t>(sy) >= screen.Height()) {
    return TRgba{0, 0, 0, 255};
  }
  return screen.PixelRgba(static_cast<std::uint32_t>(sx), static_cast<std::uint32_t>(sy));
}

// The position is read just before the picture, so the window should be at rest. scale_ is not
// measured: the test sets it to match the display's resolution.
WindowFixture::Shot WindowFixture::TakeShot() const {
  const auto origin = Origin();
  return Shot{display_->Screenshot(), origin.first, origin.second, scale_};
}

// Averages 400 pixels, which evens out the shimmer within the patch. The sums reach at most 400 *
// 255 = 102000 and fit an int.
TRgba WindowFixture::StartColour(const Shot& shot) {
  constexpr int kWidth = 40, kHeight = 10;
  int r = 0, g = 0, b = 0;
  for (int y = kStartY; y < kStartY + kHeight; ++y) {
    for (int x = kStartX; x < kStartX + kWidth; ++x) {
      const TRgba pixel = shot.At(x, y);
      r += pixel.r;
      g += pixel.g;
      b += pixel.b;
    }
  }
  constexpr int kCount = kWidth * kHeight;
  return TRgba{static_cast<std::uint8_t>(r / kCount), static_cast<std::uint8_t>(g / kCount),
               static_cast<std::uint8_t>(b / kCount), 255};
}

bool WindowFixture::StartEnabled(const Shot& shot) {
  // Gold in every frame of its shimmer (red well above blue); the grey of the
  // disabled button has as much blue as red.
  const TRgba colour = StartColour(shot);
  // An average of (200, 160, 60) passes with a difference of 140; a grey of (160, 160, 160) has a
  // difference of 0 and fails.
  return colour.r > 150 && colour.r - colour.b > 30;
}

bool WindowFixture::DownloadedShown(const Shot& shot) {
  const TextLine& line = kDownloadedLine;
  int parchment = 0, letters = 0;
  for (int y = line.top; y < line.bottom; ++y) {
    for (int x = line.left; x < line.right; ++x) {
      const TRgba pixel = shot.At(x, y);
      parchment += pixel.r > 190 && pixel.g > 170 ? 1 : 0;
      letters += line.isLetter(pixel) ? 1 : 0;
    }
  }
  // The strip has 390 x 18 = 7020 pixels, so a good two fifths must be parchment. That keeps dark
  // pixels on some other background from passing as letters. No pixel counts twice: parchment
  // needs red above 190, letters need it below 170.
  return parchment > 3000 && letters > 100;
}

// Checks the Start button, the status line, the total bar and the Close glyph in this order, and
// the message names the first one missing. The pixels are read through Shot::At, so it works at
// any scale the shot carries.
testing::AssertionResult WindowFixture::ControlsShown(const Shot& shot) {
  if (!StartEnabled(shot)) {
    const TRgba pixel = StartColour(shot);
    return testing::AssertionFailure() << "no enabled Start button (" << int{pixel.r} << "," << int{pixel.g} << ","
                                       << int{pixel.b} << " there; window at " << shot.left << "," << shot.top << ")";
  }
  const TextLine& line = kStatusLine;
  int letters = 0;
  for (int y = line.top; y < line.bottom; ++y) {
    for (int x = line.left; x < line.right; ++x) letters += line.isLetter(shot.At(x, y)) ? 1 : 0;
  }
  if (letters < 100) return testing::AssertionFailure() << "no status line (" << letters << " light pixels)";
  const TRgba bar = shot.At(500, 490);
  // Gold again means red well above blue; a bright grey or white pixel fails the second condition.
  if (bar.r < 150 || bar.r - bar.b < 60) return testing::AssertionFailure() << "no gold total bar";
  const TRgba close = shot.At(kCloseCentreX, kCloseCentreY);
  if (close.r < 150) return testing::AssertionFailure() << "no Close glyph";
  return testing::AssertionSuccess();
}

bool WindowFixture::Viewable(const std::string& window) const {
  // The X server reports this state for a window that is mapped along with its ancestors. A window
  // covered by others still counts as viewable.
  return RunTool({"xwininfo", "-id", window}, display_->Name()).out.find("IsViewable") != std::string::npos;
}

// Adds design coordinates to the origin unscaled, so it is meant for a window at 100 %; so is
// ExpectCloseEndsTheLauncher.
void WindowFixture::ExpectStartRunsTheGame() {
  const auto origin = Origin();
  display_->Click(origin.first + kStartCentreX, origin.second + kStartCentreY);
  ExpectEndsWithZero();
  // Polled, since the launcher may end before the game has written its marker. A marker left by an
  // earlier run would satisfy this at once.
  EXPECT_TRUE(WaitUntil([&] { return platform::FileExists((install_ / "game/ran.marker").string()); }, 10s));
}

void WindowFixture::ExpectCloseEndsTheLauncher() {
  const auto origin = Origin();
  display_->Click(origin.first + kCloseCentreX, origin.second + kCloseCentreY);
  ExpectEndsWithZero();
}

void WindowFixture::ExpectEndsWithZero() {
  // WaitForExit gives an empty optional when time runs out. That is unequal to 0, so a launcher
  // that hangs fails here too.
  EXPECT_EQ(process_->WaitForExit(20s), 0) << process_->ErrorOutput();
}

// Counts the columns holding letters instead of measuring from first to last, so gaps between
// words add nothing and a single stray pixel does not count.
WindowFixture::TextWidths WindowFixture::MeasureTexts(const Shot& shot) {
  // Pixel columns of the line in which at least two pixels are letters.
  const auto letter_columns = [&](const TextLine& line) {
    int columns = 0;
    for (int x = line.left; x < line.right; ++x) {
      int letters = 0;
      for (int y = line.top; y < line.bottom; ++y) letters += line.isLetter(shot.At(x, y)) ? 1 : 0;
      columns += letters >= 2 ? 1 : 0;
    }
    return columns;
  };
  TextWidths widths;
  widths.status = letter_columns(kStatusLine);
  widths.downloaded = letter_columns(kDownloadedLine);
  return widths;
}

WindowFixture::LetterBox WindowFixture::StatusLetters(const Shot& shot) {
  const TextLine& line = kStatusLine;
  // At scale 200 the strip from 230 to 768 becomes 460 to 1536. Every device pixel is read,
  // because Shot::At would skip some and hide the doubled size.
  const int left = line.left * shot.scale / 100, right = line.right * shot.scale / 100;
  const int top = line.top * shot.scale / 100, bottom = line.bottom * shot.scale / 100;
  // From the first to the last row (column) in which at least two pixels are letters.
  int first_row = bottom, last_row = top - 1, first_column = right, last_column = left - 1;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      if (!line.isLetter(shot.AtDevice(x, y))) continue;
      // The two pixels must be neighbours: a pair side by side marks its row, a pair one above the
      // other marks its column. Lone specks mark neither.
      const bool row = x + 1 < right && line.isLetter(shot.AtDevice(x + 1, y));
      const bool column = y + 1 < bottom && line.isLetter(shot.AtDevice(x, y + 1));
      if (row) first_row = std::min(first_row, y), last_row = std::max(last_row, y);
      if (column) first_column = std::min(first_column, x), last_column = std::max(last_column, x);
    }
  }
  // Both ends belong to the box, so rows 516 to 525 give 10. Without any letters the start values
  // give a negative size, which becomes 0.
  return LetterBox{std::max(0, last_row - first_row + 1), std::max(0, last_column - first_column + 1)};
}

// An empty `choice` means a start without the file. After a fatal failure the widths are empty, so
// callers check HasFatalFailure before they use them.
WindowFixture::TextWidths WindowFixture::TextsWithLanguageFile(const std::string& choice) {
  const auto file = install_ / "game/ULang.dat";
  std::filesystem::create_directories(file.parent_path());
  // An earlier call in the same test may have left its file here.
  std::filesystem::remove(file);
  if (!choice.empty()) testing_support::WriteBytes(file.string(), choice);
  StartUpToDate();
  if (HasFatalFailure()) return {};
  const TextWidths widths = MeasureTexts(TakeShot());
  ExpectCloseEndsTheLauncher();
  // The launcher may read the player's choice but must leave the file as it was, byte for byte.
  if (!choice.empty()) { EXPECT_EQ(testing_support::ReadBytes(file.string()), std::vector<std::uint8_t>(choice.begin(), choice.end())); }
  return widths;
}

void WindowFixture::ExpectTheLanguageFileChoosesTheTexts() {
  // "Files are up to date, You may start the game" (44 letters), "Os arquivos estão
  // atualizados, você pode iniciar o jogo" (55), "Los archivos están actualizados,
  // puedes iniciar el juego" (56); "All files have been downloaded" (30), "Todos
  // los archivos han sido descargados" (39).
  const TextWidths english = TextsWithLanguageFile("");
  ASSERT_FALSE(HasFatalFailure());
  const TextWidths portuguese = TextsWithLanguageFile("100\r\n");
  ASSERT_FALSE(HasFatalFailure());
  const TextWidths spanish = TextsWithLanguageFile("200\r\n");
  ASSERT_FALSE(HasFatalFailure());
  // These two guard the comparisons below: if the English line were not found, its width of 0
  // would let nearly any other width pass.
  EXPECT_GT(english.status, 100);
  EXPECT_GT(english.downloaded, 100);
  // The letter counts promise about a quarter more, and a tenth is demanded: 200 columns in
  // English ask for more than 220. Multiplying first matters, as 11 / 10 alone is 1 in integers.
  EXPECT_GT(portuguese.status, english.status * 11 / 10) << english.status;
  EXPECT_GT(spanish.status, english.status * 11 / 10) << english.status;
  EXPECT_GT(spanish.downloaded, english.downloaded * 11 / 10) << english.downloaded;
}

// Takes the first regular file the directory walk meets. That order is not specified, so the path
// is returned for Restored to check. The game must be installed already: without the data folder
// the iterator throws.
std::string WindowFixture::DamageAnInstalledFile() const {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(install_ / "data")) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = std::filesystem::relative(entry.path(), install_).string();
    testing_support::WriteBytes(entry.path().string(), "damaged");
    return relative;
  }
  ADD_FAILURE() << "no installed file to damage";
  return {};
}

// Compares with the game's source folder, the state before publishing.
bool WindowFixture::Restored(const std::string& relative) const {
  return testing_support::ReadBytes((install_ / relative).string()) ==
         testing_support::ReadBytes((folder_.Path() / "game-source" / relative).string());
}

// Always 1140 x 720: of a scaled window it keeps one screen pixel for each design pixel.
// ScaledWindowPicture keeps them all.
platform::TPngImage WindowFixture::WindowPicture(const Shot& shot) {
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

// Shrinks the window to 285 x 180 blocks, each the average of 4 x 4 pixels, so that small shifts
// in single pixels weigh little. The blocks around the Start button stay black, since its shimmer
// differs from shot to shot.
platform::TPngImage WindowFixture::ReferenceView(const Shot& shot) {
  constexpr int kBlock = 4, kWidth = 1140 / kBlock, kHeight = 720 / kBlock;
  // StartBtn (183, 390, 330 x 57) and a margin.
  constexpr int kMaskLeft = 178, kMaskTop = 385, kMaskRight = 518, kMaskBottom = 452;
  platform::TPngImage view = platform::TPngImage::Create(platform::TPngColorType::RGB, 8, kWidth, kHeight);
  for (int by = 0; by < kHeight; ++by) {
    auto row = view.Row(static_cast<std::uint32_t>(by));
    for (int bx = 0; bx < kWidth; ++bx) {
      const int left = bx * kBlock, top = by * kBlock;
      // Any overlap masks the whole block: the one from 176 to 179 reaches past 178 and is masked,
      // the one from 172 to 175 is not.
      const bool masked = left + kBlock > kMaskLeft && left < kMaskRight && top + kBlock > kMaskTop && top < kMaskBottom;
      int sum[3] = {0, 0, 0};
      for (int y = top; y < top + kBlock && !masked; ++y) {
        for (int x = left; x < left + kBlock; ++x) {
          const TRgba p = shot.At(x, y);
          sum[0] += p.r, sum[1] += p.g, sum[2] += p.b;
        }
      }
      for (int c = 0; c < 3; ++c) row[static_cast<std::size_t>(bx * 3 + c)] = static_cast<std::uint8_t>(sum[c] / (kBlock * kBlock));
    }
  }
  return view;
}

// Compares the shrunken window with a stored picture of that name. With GUI_WRITE_REFERENCES set
// to 1 it stores the present view instead and succeeds without comparing anything.
testing::AssertionResult WindowFixture::LooksLikeReference(const Shot& shot, const std::string& name) {
  const platform::TPngImage view = ReferenceView(shot);
  const auto bytes = view.SaveToBytes();
  const std::string reference = std::string(GUI_REFERENCE_FOLDER) + "/" + name + ".png";
  const char* write = std::getenv("GUI_WRITE_REFERENCES");
  if (write != nullptr && std::string(write) == "1") {
    if (!platform::WriteFileAtomically(reference, bytes.data(), bytes.size())) {
      return testing::AssertionFailure() << "cannot write " << reference;
    }
    return testing::AssertionSuccess() << "wrote " << reference;
  }
  const std::string seen = std::filesystem::path(GUI_SCREENSHOT_PATH).parent_path() / (name + "-seen.png");
  // Written before the comparison, so that the picture is there to look at when the check fails.
  // It is only an aid, and its result is not checked.
  platform::WriteFileAtomically(seen, bytes.data(), bytes.size());
  const auto stored = platform::ReadFileBytes(reference);
  if (!stored) return testing::AssertionFailure() << "no reference picture " << reference;
  platform::TPngImage expected;
  expected.LoadFromBytes(*stored);
  // The loop below reads both pictures at the same coordinates, so their sizes must agree.
  if (expected.Width() != view.Width() || expected.Height() != view.Height()) {
    return testing::AssertionFailure() << reference << " is " << expected.Width() << " x " << expected.Height();
  }
  // A block differs when one of its colours is off by more than a little
  // (anti-aliased text may move by a shade); a few such blocks are allowed.
  constexpr int kShade = 24, kAllowedBlocks = 40;
  int differing = 0;
  std::string first;
  for (std::uint32_t y = 0; y < view.Height(); ++y) {
    for (std::uint32_t x = 0; x < view.Width(); ++x) {
      const TRgba a = view.PixelRgba(x, y), b = expected.PixelRgba(x, y);
      // A difference of exactly 24 still passes; 100 against 125 counts. One colour is enough to
      // make the block differ.
      if (std::abs(a.r - b.r) > kShade || std::abs(a.g - b.g) > kShade || std::abs(a.b - b.b) > kShade) {
        if (differing++ == 0) {
          std::ostringstream where;
          where << "first at window " << x * 4 << "," << y * 4 << ": " << int{a.r} << "," << int{a.g} << ","
                << int{a.b} << " where the reference has " << int{b.r} << "," << int{b.g} << "," << int{b.b};
          first = where.str();
        }
      }
    }
  }
  // Up to 40 of the 51300 blocks may differ.
  if (differing > kAllowedBlocks) {
    return testing::AssertionFailure() << differing << " of " << view.Width() * view.Height() << " blocks differ from "
                                       << reference << ", " << first << " (seen: " << seen << ")";
  }
  return testing::AssertionSuccess();
}

// At scale 200 the picture is 2280 x 1440, copied pixel by pixel from the screen without
// resampling.
platform::TPngImage WindowFixture::ScaledWindowPicture(const Shot& shot) {
  const auto width = static_cast<std::uint32_t>(1140 * shot.scale / 100);
  const auto height = static_cast<std::uint32_t>(720 * shot.scale / 100);
  platform::TPngImage picture = platform::TPngImage::Create(platform::TPngColorType::RGB, 8, width, height);
  for (std::uint32_t y = 0; y < height; ++y) {
    auto row = picture.Row(y);
    for (std::uint32_t x = 0; x < width; ++x) {
      const TRgba pixel = shot.AtDevice(static_cast<int>(x), static_cast<int>(y));
      row[3 * x] = pixel.r;
      row[3 * x + 1] = pixel.g;
      row[3 * x + 2] = pixel.b;
    }
  }
  return picture;
}

}  // namespace gui
