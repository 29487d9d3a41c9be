// TMainForm on a recording window system: the form's controls, languages, the
// window shape and hit mask, dragging and the end of a run.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <fstream>
#include <sstream>
#include <thread>

#include "Framework/Exception.h"
#include "Platform/Files.h"
#include "Framework/MainThread.h"
#include "Framework/MessageBox.h"
#include "Framework/ProcessExit.h"
#include "Platform/Process.h"
#include "Framework/Resources.h"
#include "Tests/support/PackBuilder.h"
#include "Tests/support/TempFolder.h"
#include "Engine/Check/LocalFileCheck.h"
#include "Window/MainWnd.h"
#include "Skin/PngPackFormat.h"
#include "Core/Settings.h"
#include "Core/SettingsFormat.h"

namespace {

using platform::TRgba;

// ---- A window system that records instead of showing ----

class RecordingWindow : public platform::IWindow {
 public:
  explicit RecordingWindow(platform::WindowEvents events) : events(std::move(events)) {}
  platform::TPoint Position() const override { return position; }
  int Width() const override { return width; }
  int Height() const override { return height; }
  void MoveAndRaise(int left, int top) override {
    position = {left, top};
    ++raises;
    if (events.moved) events.moved();  // the system reports every move
  }
  void Resize(int w, int h) override { width = w, height = h; }
  void Show() override {}
  void Minimize() override { minimized = true; }
  void PaintLayered(const platform::TBitmap& premultiplied) override { layered = premultiplied; }
  void SetShape(const platform::TBitmap& mask) override { shape = mask; }
  void Present(const platform::TBitmap& frame, const platform::TRect&) override {
    ++presents;
    presented = frame;
  }
  void SetCursor(platform::CursorShape) override {}
  int ScalePercent() const override { return scale; }

  // The window moves to (left, top) without a press on it (the system or the other
  // window moved it).
  void DragTo(int left, int top) {
    position = {left, top};
    if (events.moved) events.moved();
  }
  // The pointer passes over (x, y) of the window: Windows asks the hit test on every
  // move, with no button down.
  platform::HitTestResult PointerOver(int x, int y) { return events.hitTest(x, y); }
  // The player presses at (x, y) of the window and drags it to (left, top), as the
  // system does it: a press that the hit test calls Caption drags the window.
  void PressAndDragTo(int x, int y, int left, int top) {
    if (events.hitTest(x, y) != platform::HitTestResult::Caption) return;
    if (events.dragStarted) events.dragStarted();
    DragTo(left, top);
    if (events.dragEnded) events.dragEnded();
  }

  platform::WindowEvents events;
  platform::TPoint position{100, 50};
  int width = 1140;
  int height = 720;
  int raises = 0;
  int presents = 0;
  platform::TBitmap presented;
  bool minimized = false;
  platform::TBitmap layered;
  platform::TBitmap shape;
  int scale = 100;
};

// Draws nothing; remembers where and how large each text was last drawn.
class NullText : public platform::ITextRenderer {
 public:
  bool RegisterFont(std::span<const std::uint8_t> bytes) override { return !bytes.empty(); }
  void DrawText(platform::TBitmap&, const platform::TRect& bounds, const platform::TRect&, std::string_view text,
                const platform::TextStyle& style) override {
    drawn[std::string(text)] = {bounds, style.height};
  }
  struct Drawn {
    platform::TRect bounds;
    int height = 0;
  };
  std::map<std::string, Drawn> drawn;
};

class RecordingWindowSystem : public platform::IWindowSystem {
 public:
  std::unique_ptr<platform::IWindow> OpenWindow(const std::string&, int, int, platform::WindowRole,
                                                platform::WindowEvents events) override {
    auto window = std::make_unique<RecordingWindow>(std::move(events));
    window->scale = scale;
    windows.push_back(window.get());
    return window;
  }
  platform::ITextRenderer& Text() override { return text; }
  void RunLoop(const std::function<bool()>&) override {}
  int ScalePercent() const override { return scale; }

  std::vector<RecordingWindow*> windows;
  NullText text;
  int scale = 100;  // of the display every new window opens on
};

// ---- Resources: the real string tables, a small pack, settings ----

std::string Unescape(const std::string& quoted) {
  std::string text;
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    if (quoted[i] == '\\' && i + 1 < quoted.size()) {
      const char next = quoted[++i];
      text += next == 'n' ? '\n' : next;
    } else {
      text += quoted[i];
    }
  }
  return text;
}

// Resources/strings/<file>: lines `N "text"`.
std::vector<std::string> StringTable(const std::string& file) {
  const auto path = std::filesystem::path(TARNHOLT_SOURCE_DIR) / "Resources/strings" / file;
  std::ifstream in(path);
  std::vector<std::string> texts;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto open = line.find('"');
    texts.push_back(Unescape(line.substr(open + 1, line.rfind('"') - open - 1)));
  }
  return texts;
}

std::vector<std::uint8_t> Png(const platform::TPngImage& image) { return image.SaveToBytes(); }

// Full check and Start pictures: a colour per language and picture, and a fully
// transparent top-left pixel on the Full check pictures.
TRgba PictureColour(int id) { return TRgba{static_cast<std::uint8_t>(id % 256), 40, 60, 255}; }

platform::TPngImage ButtonPicture(int id, std::uint32_t width, std::uint32_t height, bool hole) {
  platform::TPngImage image = testing_support::SolidImage(width, height, PictureColour(id));
  if (hole) image.Row(0)[3] = 0;
  return image;
}

platform::ResourceBundle FormResources() {
  platform::ResourceBundle bundle;
  const std::pair<int, const char*> languages[] = {{0, "en.txt"}, {100, "pt.txt"}, {200, "es.txt"}};
  for (const auto& [language, file] : languages) {
    const auto texts = StringTable(file);
    for (std::size_t i = 0; i < texts.size(); ++i) bundle.SetString(language + static_cast<int>(i), texts[i]);
  }
  bundle.Set(platform::ResourceType::Font, "Inter", {1, 2, 3});
  std::vector<PackImage> images;
  for (int id : {-1, -2, -3}) {
    images.push_back({id, Png(testing_support::SolidImage(1140, 720, TRgba{10, 20, static_cast<std::uint8_t>(-id), 200}))});
  }
  for (int language : {0, 100, 200}) {
    for (int k = 50; k <= 52; ++k) images.push_back({language + k, Png(ButtonPicture(language + k, 19, 17, true))});
    for (int k = 53; k <= 55; ++k) images.push_back({language + k, Png(ButtonPicture(language + k, 330, 57, false))});
  }
  const auto pack = BuildImagePack(images);
  bundle.Set(platform::ResourceType::RCData, kImagePackResourceId, pack);
  SettingsFields fields{"", "http://127.0.0.1:1/", "", "1", "0", "game/tarnholt"};
  bundle.Set(platform::ResourceType::RCData, kSettingsResourceId, EncodeSettingsResource(fields));
  return bundle;
}

// Both windows, built as the program builds them, up to the interactive window's
// shape and hit mask (the update run is not started).
class FormTest : public testing::Test {
 protected:
  FormTest()
      : executable_(folder_ / "launcher"), resources_(FormResources()), english_(StringTable("en.txt")),
        portuguese_(StringTable("pt.txt")), spanish_(StringTable("es.txt")) {
    std::filesystem::create_directories(folder_.Path() / "game");
    EXPECT_TRUE(LoadLauncherSettings());
  }

  void Build(std::optional<std::string> language_file = std::nullopt) {
    if (language_file) testing_support::WriteBytes(folder_ / "game/ULang.dat", *language_file);
    backdrop_ = std::make_unique<TMainForm>(system_);
    EXPECT_EQ(InteractiveForm(), nullptr);
    backdrop_->LoadImagePack();
    form_ = std::make_unique<TMainForm>(system_);
    form_->LoadImagePack();
    form_->RegisterEmbeddedFonts();
    form_->LoadLanguageChoice();
    form_->ApplyLanguage("");
    form_->BuildWindowRegion();
    form_->StartBtn->SetEnabled(false);
    form_->FullCheckBtn->SetEnabled(false);
    form_->BuildHitMask();
    form_->Downloaded->Hide();
  }

  RecordingWindow& BackdropWindow() { return *system_.windows.at(0); }
  RecordingWindow& InteractiveWindow() { return *system_.windows.at(1); }
  std::string LanguageFile() {
    const auto bytes = testing_support::ReadBytes(folder_ / "game/ULang.dat");
    return std::string(bytes.begin(), bytes.end());
  }

  testing_support::TempFolder folder_;
  platform::ScopedExecutablePath executable_;
  platform::ScopedProcessResources resources_;
  platform::MessageBoxRecorder boxes_;
  std::vector<std::string> english_, portuguese_, spanish_;
  RecordingWindowSystem system_;
  std::unique_ptr<TMainForm> backdrop_;
  std::unique_ptr<TMainForm> form_;
};

// ---- The form's controls ----

TEST_F(FormTest, ControlsMatchTheFormOneRowPerControl) {
  Build();
  struct Row {
    const char* name;
    const char* kind;
    int left, top, width, height, tag;
    bool visible, enabled;
  };
  const Row rows[] = {
      {"background", "image", 0, 0, 1140, 720, 0, true, true},
      {"file_progress", "bar", 1211, 8, 661, 18, 1, true, true},
      {"CloseBtn", "button", 908, 85, 13, 14, 0, true, true},
      {"total_progress", "bar", 232, 472, 552, 37, 1, true, true},
      {"MinBtn", "button", 923, 115, 13, 14, 0, true, true},
      {"FbBtn", "button", 1259, 250, 32, 32, 0, true, true},
      {"downloadStatus", "label", 567, 451, 188, 19, 1, true, true},
      {"StartBtn", "button", 183, 390, 330, 57, 0, true, false},
      {"FullCheckBtn", "button", 771, 512, 19, 17, 0, true, false},
      {"lblStatus", "label", 230, 513, 538, 20, 1, true, true},
      {"engBtn", "button", 1182, 250, 32, 32, 0, false, false},
      {"secondlangBtn", "button", 1182, 298, 32, 32, 100, false, false},
      {"speedStatus", "label", 1150, 36, 115, 17, 1, true, true},
      {"fileProgress", "label", 1211, 68, 120, 17, 1, true, true},
      {"totalProgress", "label", 1211, 115, 120, 17, 1, true, true},
      {"WebsiteBtn", "button", 128, 241, 28, 28, 0, true, true},
      {"DiscordBtn", "button", 128, 301, 28, 28, 0, true, true},
      {"YouTubeBtn", "button", 1259, 298, 32, 32, 0, true, true},
      {"thirdlangBtn", "button", 1182, 346, 32, 32, 200, false, false},
      {"PassRecovery", "label", 1182, 526, 156, 16, 0, true, true},
      {"Info", "label", 1182, 400, 299, 52, 1, true, true},
      {"Media", "label", 1182, 474, 172, 36, 1, true, true},
      {"Percentage", "label", 717, 451, 70, 19, 1, true, true},
      {"Downloaded", "label", 8, 8, 405, 20, 1, false, false},
      {"SwitchBtn_SP", "button", 1182, 150, 100, 40, 200, true, true},
      {"SwitchBtn_PT", "button", 1109, 31, 23, 17, 100, false, false},
      {"SwitchBtn_EN", "button", 1109, 8, 23, 17, 0, false, false},
      {"AccountBtn", "button", 128, 271, 28, 28, 0, true, true},
      {"Panel1", "panel", 1182, 566, 263, 160, 0, false, false},
  };
  const auto controls = form_->Controls();
  ASSERT_EQ(controls.size(), std::size(rows));
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const Row& row = rows[i];
    const platform::TControl* c = controls[i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(c->Name(), row.name);
    const std::string kind = dynamic_cast<const TImgBtn*>(c)           ? "button"
                             : dynamic_cast<const platform::TImage*>(c) ? "image"
                             : dynamic_cast<const TALProgressBar*>(c)   ? "bar"
                             : dynamic_cast<const TFormLabel*>(c)       ? "label"
                                                                        : "panel";
    EXPECT_EQ(kind, row.kind);
    EXPECT_EQ(c->Left(), row.left);
    EXPECT_EQ(c->Top(), row.top);
    EXPECT_EQ(c->Width(), row.width);
    EXPECT_EQ(c->Height(), row.height);
    EXPECT_EQ(c->Tag(), row.tag);
    // Downloaded is hidden by the creation; the rest keep their design state.
    EXPECT_EQ(c->Visible(), row.visible);
    EXPECT_EQ(c->Enabled(), row.enabled);
  }
  EXPECT_EQ(form_->StartBtn->FramesCount(), 48u);
  EXPECT_EQ(form_->StartBtn->Interval(), 30u);
  EXPECT_EQ(form_->total_progress->PeakOffsetX(), -25);
  EXPECT_EQ(form_->file_progress->PeakOffsetX(), -1);
  EXPECT_EQ(form_->Percentage->Style().colour, (TRgba{183, 26, 26, 255}));
  EXPECT_EQ(form_->Percentage->Style().alignment, platform::TextAlignment::Right);
  EXPECT_EQ(form_->Info->Style().wrap, platform::WordWrap::On);
  EXPECT_EQ(form_->fileProgress->Style().height, 15);
  EXPECT_TRUE(boxes_.Boxes().empty());
}

// ---- Languages ----

TEST_F(FormTest, LanguageFileDecidesTheStartingLanguage) {
  const struct {
    const char* file;
    std::int32_t language;
  } cases[] = {
      {"200\r\n", 200},          {"200", 200},       {"200\r\n\r\n", 0},        {"100\n", 100},
      {"\xEF\xBB\xBF" "100", 100}, {"abc", 0},       {"", 0},                   {"300\r\n", 0},
      {"200\r", 200},            {"2 00", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.file)));
    form_.reset();
    backdrop_.reset();
    system_.windows.clear();
    Build(std::string(c.file));
    EXPECT_EQ(form_->Language(), c.language);
    const auto& texts = c.language == 200 ? spanish_ : c.language == 100 ? portuguese_ : english_;
    EXPECT_EQ(form_->Info->Caption(), texts[19]);
    EXPECT_EQ(form_->lblStatus->Caption(), texts[1]);
    EXPECT_EQ(form_->Messages().Count(), 21u);
  }
}

TEST_F(FormTest, SwitchButtonsChangeTheTextsAndWriteTheChoiceEvenWhenCurrent) {
  Build();
  form_->SwitchBtn_SPClick();
  EXPECT_EQ(form_->Language(), 200);
  EXPECT_EQ(form_->Downloaded->Caption(), spanish_[20]);
  EXPECT_EQ(form_->fileProgress->Caption(), spanish_[11]);
  EXPECT_EQ(LanguageFile(), "200\r\n");
  std::filesystem::remove(folder_ / "game/ULang.dat");
  form_->SwitchBtn_SPClick();
  EXPECT_EQ(LanguageFile(), "200\r\n");
  form_->SwitchBtn_ENClick();
  EXPECT_EQ(LanguageFile(), "0\r\n");
  EXPECT_EQ(form_->Media->Caption(), english_[17]);
}

TEST_F(FormTest, LanguageChangeKeepsTheFileOnTheStatusLine) {
  Build();
  form_->lblStatus->SetTag(-4);
  form_->lblStatus->SetCaption(english_[4] + "data/ä.pak");
  form_->SwitchBtn_PTClick();
  EXPECT_EQ(form_->lblStatus->Caption(), portuguese_[4] + "data/ä.pak");
  form_->lblStatus->SetTag(6);
  form_->SwitchBtn_SPClick();
  EXPECT_EQ(form_->lblStatus->Caption(), spanish_[6]);
}

TEST_F(FormTest, BackdropLanguageButtonsSwitchTheBackgroundAndWriteNothing) {
  Build();
  form_->secondlangBtnClick();
  EXPECT_EQ(form_->Language(), 100);
  EXPECT_EQ(form_->background->Picture().Png()->PixelRgba(0, 0), (TRgba{10, 20, 2, 200}));
  EXPECT_EQ(BackdropWindow().layered.Pixel(0, 0), (TRgba{8, 16, 2, 200}));  // premultiplied
  EXPECT_FALSE(std::filesystem::exists(folder_ / "game/ULang.dat"));
  // The same language again does nothing at all.
  form_->background->Picture().Clear();
  form_->secondlangBtnClick();
  EXPECT_TRUE(form_->background->Picture().Empty());
  EXPECT_THROW(form_->SwitchBackdrop(-1), platform::Exception);
}

TEST_F(FormTest, StartPictureFollowsTheButtonStateAtTheChange) {
  Build();
  form_->SwitchBtn_PTClick();
  EXPECT_EQ(form_->StartBtn->Picture().Png()->PixelRgba(5, 5), PictureColour(153));  // disabled picture
  form_->StartBtn->SetEnabled(true);
  form_->SwitchBtn_SPClick();
  EXPECT_EQ(form_->StartBtn->Picture().Png()->PixelRgba(5, 5), PictureColour(254));  // up picture
}

TEST_F(FormTest, WritingTheChoiceIntoAMissingFolderThrowsAfterTheChange) {
  Build();
  std::filesystem::remove_all(folder_.Path() / "game");
  EXPECT_THROW(form_->SwitchBtn_SPClick(), platform::Exception);
  EXPECT_EQ(form_->Language(), 200);
}

// ---- End of a run ----

TEST_F(FormTest, StartIsEnabledOnlyAfterAnUpToDateStatus) {
  Build();
  const struct {
    int message;
    bool start;
  } cases[] = {{6, true}, {7, true}, {3, false}, {8, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    form_->StartBtn->SetEnabled(true);
    form_->lblStatus->SetCaption(english_[static_cast<std::size_t>(c.message)]);
    backdrop_->WMUpdateRunEnded();
    EXPECT_EQ(form_->StartBtn->Enabled(), c.start);
    EXPECT_EQ(form_->Downloaded->Visible(), c.start);
  }
}

// ---- Frames ----

// The check's workers queue one bar change per entry; the main thread serves them
// all in one round of its loop and the next frame shows the last one: one paint of
// the bar, one present of the window.
TEST_F(FormTest, ProgressCallsServedBetweenTwoFramesCostOnePaintAndOnePresent) {
  Build();
  TALProgressBar& bar = *form_->total_progress;
  bar.SetMax(100'000);
  form_->Repaint();
  const int presents = InteractiveWindow().presents;
  const std::uint64_t paints = bar.PaintCount();

  std::thread worker([&bar] {
    for (std::int64_t index = 1; index <= 75'000; ++index) {
      platform::MainThreadQueue::Instance().Post([&bar, index] { ShowCheckProgress(&bar, index); });
    }
  });
  worker.join();
  platform::MainThreadQueue::Instance().ProcessPending();
  form_->Repaint();

  EXPECT_EQ(bar.PaintCount(), paints + 1);
  EXPECT_EQ(InteractiveWindow().presents, presents + 1);
  EXPECT_EQ(bar.Position(), 75'000);
  // A frame with nothing changed presents nothing.
  form_->Repaint();
  EXPECT_EQ(InteractiveWindow().presents, presents + 1);
  // The presented frame holds the bar as a paint for the last value draws it.
  const platform::TBitmap shown = bar.Surface();
  bar.Paint();
  for (int y = 0; y < bar.Height(); ++y) {
    for (int x = 0; x < bar.Width(); ++x) {
      const platform::TRgba on_screen = InteractiveWindow().presented.Pixel(bar.Left() + x, bar.Top() + y);
      const platform::TRgba painted = shown.Pixel(x, y);
      ASSERT_EQ((platform::TRgba{on_screen.r, on_screen.g, on_screen.b, 255}),
                (platform::TRgba{painted.r, painted.g, painted.b, 255}))
          << x << "," << y;
      ASSERT_EQ(bar.Surface().Pixel(x, y), shown.Pixel(x, y)) << x << "," << y;
    }
  }
}

// ---- Shape, hit mask and dragging ----

TEST_F(FormTest, ShapeKeepsControlsLessTransparentButtonPixels) {
  Build();
  const platform::TBitmap& shape = InteractiveWindow().shape;
  ASSERT_EQ(shape.Width(), 1140);
  const struct {
    int x, y;
    bool inside;
  } points[] = {
      {300, 400, true},    // StartBtn
      {772, 513, true},    // FullCheckBtn, alpha 255
      {771, 512, false},   // FullCheckBtn's fully transparent pixel
      {240, 520, true},    // lblStatus
      {10, 10, true},      // Downloaded, shown by the end of a run
      {50, 600, false},    // only the background
      {1100, 700, false},  // Panel1 lies beyond the window
  };
  for (const auto& p : points) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    EXPECT_EQ(shape.Pixel(p.x, p.y).a != 0, p.inside);
  }
}

TEST_F(FormTest, DragHandlesAndTheBackdropMoveBothWindows) {
  Build();
  RecordingWindow& interactive = InteractiveWindow();
  RecordingWindow& backdrop = BackdropWindow();
  const platform::TPoint origin = interactive.position;
  const struct {
    int x, y;
    platform::HitTestResult result;
  } points[] = {
      {240, 520, platform::HitTestResult::Caption},  // lblStatus, Tag 1
      {300, 480, platform::HitTestResult::Caption},  // total_progress
      {300, 400, platform::HitTestResult::Client},   // StartBtn: a button
      {10, 10, platform::HitTestResult::Client},     // Downloaded was hidden when the mask was made
  };
  for (const auto& p : points) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    EXPECT_EQ(form_->WMNCHitTest(origin.x + p.x, origin.y + p.y), p.result);
  }
  EXPECT_EQ(backdrop_->WMNCHitTest(0, 0), platform::HitTestResult::Caption);

  // A drag handle: the interactive window moves, the backdrop follows.
  interactive.PressAndDragTo(240, 520, 300, 200);
  EXPECT_EQ(interactive.position, (platform::TPoint{300, 200}));
  EXPECT_EQ(backdrop.position, (platform::TPoint{300, 200}));
  // A press on a button drags nothing; moving the interactive window alone then
  // moves nothing else.
  interactive.PressAndDragTo(300, 400, 0, 0);
  interactive.DragTo(10, 10);
  EXPECT_EQ(backdrop.position, (platform::TPoint{300, 200}));
  // The backdrop: the interactive window follows it.
  backdrop.PressAndDragTo(0, 0, 40, 30);
  EXPECT_EQ(interactive.position, (platform::TPoint{40, 30}));
}

TEST_F(FormTest, APointerPassingOverADragHandleDragsNothing) {
  Build();
  RecordingWindow& interactive = InteractiveWindow();
  RecordingWindow& backdrop = BackdropWindow();
  const platform::TPoint before = backdrop.position;
  // The pointer rests on the status line (a drag handle) with no button down; then
  // the interactive window is moved without a drag (by the system).
  EXPECT_EQ(interactive.PointerOver(240, 520), platform::HitTestResult::Caption);
  interactive.DragTo(500, 300);
  EXPECT_EQ(backdrop.position, before);
  // After a drag has ended, the same holds.
  interactive.PressAndDragTo(240, 520, 300, 200);
  EXPECT_EQ(backdrop.position, (platform::TPoint{300, 200}));
  interactive.DragTo(320, 220);
  EXPECT_EQ(backdrop.position, (platform::TPoint{300, 200}));
}

TEST_F(FormTest, MinimiseTakesBothWindows) {
  Build();
  form_->MinBtnClick();
  EXPECT_TRUE(BackdropWindow().minimized);
  EXPECT_TRUE(InteractiveWindow().minimized);
}

TEST_F(FormTest, StartRunsTheGameByItsFullPathAndClosesTheMainForm) {
  Build();
  platform::ProcessStartRecorder started;
  form_->StartBtnClick();
  ASSERT_EQ(started.Requests().size(), 1u);
  EXPECT_EQ(started.Requests()[0].program, folder_ / "game/tarnholt");
  EXPECT_TRUE(started.Requests()[0].arguments.empty());
  EXPECT_TRUE(backdrop_->Closed());
  EXPECT_FALSE(form_->Closed());
}

TEST_F(FormTest, LinksOpenTheirAddressesAndEmptyOnesOpenNothing) {
  Build();
  platform::ProcessStartRecorder started;
  form_->YouTubeBtnClick();
  form_->FbBtnClick();
  EXPECT_TRUE(started.Requests().empty());
  form_->AccountBtnClick();
  form_->SwitchBtn_PTClick();
  form_->WebsiteBtnClick();
  ASSERT_EQ(started.Requests().size(), 2u);
  EXPECT_EQ(started.Requests()[0].program, "xdg-open");
  EXPECT_EQ(started.Requests()[0].arguments, std::vector<std::string>{"https://account.tarnholt.example/en/sign-in"});
  EXPECT_EQ(started.Requests()[1].arguments, std::vector<std::string>{"https://tarnholt.example/en/index"});
}

TEST_F(FormTest, ThumbnailOfTheWindowTakesTheBackgroundAlpha) {
  Build();
  const platform::TBitmap thumbnail = form_->WMDwmSendIconicThumbnail(200, 100);
  EXPECT_EQ(thumbnail.Width(), 158);
  EXPECT_EQ(thumbnail.Height(), 100);
  EXPECT_EQ(thumbnail.Pixel(0, 0).a, 200);
  const platform::TBitmap preview = form_->WMDwmSendIconicLivePreviewBitmap();
  EXPECT_EQ(preview.Width(), 1140);
  EXPECT_EQ(preview.Pixel(300, 400).a, 200);
}

// ---- Display scale ----

// The player's press and release at (x, y) of a window, as the system delivers them.
void ClickAt(RecordingWindow& window, int x, int y) {
  ASSERT_EQ(window.events.hitTest(x, y), platform::HitTestResult::Client);
  window.events.mouseDown(platform::TMouseButton::mbLeft, x, y);
  window.events.mouseUp(platform::TMouseButton::mbLeft, x, y);
}

TEST_F(FormTest, OnADisplayAtTwiceTheScaleArtShapeHitAreasAndTextsScaleTogether) {
  system_.scale = 200;
  Build();
  backdrop_->SwitchBackdrop(-1);  // the backdrop's picture, as its creation paints it
  RecordingWindow& backdrop = BackdropWindow();
  RecordingWindow& interactive = InteractiveWindow();
  // Both windows and what they show are twice the design's size.
  EXPECT_EQ(backdrop.layered.Width(), 2280);
  EXPECT_EQ(backdrop.layered.Height(), 1440);
  EXPECT_EQ(interactive.width, 2280);
  EXPECT_EQ(interactive.height, 1440);
  ASSERT_EQ(interactive.shape.Width(), 2280);
  form_->Repaint();
  EXPECT_EQ(interactive.presented.Width(), 2280);
  // The shape: the Full check button's transparent design pixel is four device pixels.
  const struct {
    int x, y;
    bool inside;
  } points[] = {{1542, 1024, false}, {1543, 1025, false}, {1544, 1026, true}, {600, 800, true}, {100, 1200, false}};
  for (const auto& p : points) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    EXPECT_EQ(interactive.shape.Pixel(p.x, p.y).a != 0, p.inside);
  }
  // The status line's drag handle and the Start button's press area lie at twice their places.
  EXPECT_EQ(interactive.PointerOver(480, 1040), platform::HitTestResult::Caption);
  EXPECT_EQ(interactive.PointerOver(600, 800), platform::HitTestResult::Client);
  EXPECT_EQ(interactive.PointerOver(1200, 1300), platform::HitTestResult::Client);  // beyond the handles
  // Texts are drawn at twice their height in twice their bounds, not stretched.
  const auto status = system_.text.drawn.find(form_->lblStatus->Caption());
  ASSERT_NE(status, system_.text.drawn.end());
  EXPECT_EQ(status->second.height, 26);
  EXPECT_EQ(status->second.bounds, (platform::TRect{460, 1026, 1536, 1066}));
  // A click at Minimise's scaled centre presses it.
  ClickAt(interactive, 1858, 244);
  EXPECT_TRUE(interactive.minimized);
}

TEST_F(FormTest, MovingToADisplayOfAnotherScaleRedrawsBothWindowsAtIt) {
  Build();
  backdrop_->SwitchBackdrop(-1);  // the backdrop's picture, as its creation paints it
  EXPECT_EQ(BackdropWindow().layered.Width(), 1140);
  for (int percent : {125, 150, 175, 200, 100}) {
    SCOPED_TRACE(percent);
    BackdropWindow().scale = InteractiveWindow().scale = percent;
    BackdropWindow().events.scaleChanged(percent);
    InteractiveWindow().events.scaleChanged(percent);
    const int width = 1140 * percent / 100, height = 720 * percent / 100;
    EXPECT_EQ(BackdropWindow().layered.Width(), width);
    EXPECT_EQ(BackdropWindow().layered.Height(), height);
    EXPECT_EQ(InteractiveWindow().width, width);
    EXPECT_EQ(InteractiveWindow().shape.Width(), width);
    EXPECT_EQ(InteractiveWindow().presented.Width(), width);
    EXPECT_EQ(system_.text.drawn.at(form_->lblStatus->Caption()).height, 13 * percent / 100);
    // The Start button's centre is still the Start button, not a drag handle.
    EXPECT_EQ(InteractiveWindow().PointerOver(348 * percent / 100, 418 * percent / 100),
              platform::HitTestResult::Client);
    EXPECT_EQ(InteractiveWindow().PointerOver(240 * percent / 100, 520 * percent / 100),
              platform::HitTestResult::Caption);
  }
  // The taskbar pictures keep the design size whatever the scale.
  EXPECT_EQ(form_->WMDwmSendIconicLivePreviewBitmap().Width(), 1140);
}

// ---- Keyboard ----

// Whether the skin's focus mark shows along the top edge of `control` in `frame`.
bool FocusMarkOn(const platform::TBitmap& frame, const platform::TControl& control) {
  const int x = control.Left() + control.Width() / 2, y = control.Top();
  return frame.Pixel(x, y) == kFocusMarkColour;
}

TEST_F(FormTest, TabAndShiftTabMoveAMarkedFocusOverTheEnabledButtonsInReadingOrder) {
  Build();
  RecordingWindow& interactive = InteractiveWindow();
  const auto key = [&](platform::Key k, platform::KeyShift shift = platform::KeyShift::None) {
    interactive.events.keyDown(k, shift);
  };
  EXPECT_EQ(form_->FocusedButton(), nullptr);
  // Start and Full check are disabled while a run goes on: they are passed over.
  const std::vector<TImgBtn*> order = {form_->CloseBtn,   form_->MinBtn,     form_->WebsiteBtn,
                                       form_->AccountBtn, form_->DiscordBtn};
  for (std::size_t i = 0; i < order.size() + 1; ++i) {
    key(platform::Key::Tab);
    EXPECT_EQ(form_->FocusedButton(), order[i % order.size()]) << i;  // round again after the last
  }
  // Backwards, round from the first to the last.
  key(platform::Key::Tab, platform::KeyShift::Shift);
  EXPECT_EQ(form_->FocusedButton(), form_->DiscordBtn);
  key(platform::Key::Tab, platform::KeyShift::Shift);
  EXPECT_EQ(form_->FocusedButton(), form_->AccountBtn);
  key(platform::Key::Tab);
  EXPECT_EQ(form_->FocusedButton(), form_->DiscordBtn);
  // Enabled, Start and Full check join in their places.
  form_->StartBtn->SetEnabled(true);
  form_->FullCheckBtn->SetEnabled(true);
  key(platform::Key::Tab);
  EXPECT_EQ(form_->FocusedButton(), form_->StartBtn);
  // The skin draws the mark on the focused button only.
  form_->Repaint();
  EXPECT_TRUE(FocusMarkOn(interactive.presented, *form_->StartBtn));
  EXPECT_FALSE(FocusMarkOn(interactive.presented, *form_->DiscordBtn));
  key(platform::Key::Tab);
  form_->Repaint();
  EXPECT_EQ(form_->FocusedButton(), form_->FullCheckBtn);
  EXPECT_FALSE(FocusMarkOn(interactive.presented, *form_->StartBtn));
  EXPECT_TRUE(FocusMarkOn(interactive.presented, *form_->FullCheckBtn));
  // A focused button that becomes disabled loses the focus to the next.
  form_->FullCheckBtn->SetEnabled(false);
  key(platform::Key::Tab);
  EXPECT_EQ(form_->FocusedButton(), form_->CloseBtn);
}

TEST_F(FormTest, EnterAndSpacePressTheFocusedButtonAndEscapeCloses) {
  for (const platform::Key press : {platform::Key::Enter, platform::Key::Space}) {
    SCOPED_TRACE(static_cast<int>(press));
    Build();
    RecordingWindow& interactive = InteractiveWindow();
    // Without a focused button nothing is pressed.
    interactive.events.keyDown(press, platform::KeyShift::None);
    EXPECT_FALSE(interactive.minimized);
    interactive.events.keyDown(platform::Key::Tab, platform::KeyShift::None);
    interactive.events.keyDown(platform::Key::Tab, platform::KeyShift::None);
    ASSERT_EQ(form_->FocusedButton(), form_->MinBtn);
    // The key reaches the interactive window through either window.
    BackdropWindow().events.keyDown(press, platform::KeyShift::None);
    EXPECT_TRUE(interactive.minimized);
    form_.reset();
    backdrop_.reset();
    system_.windows.clear();
  }
  Build();
  platform::ProcessExitInterceptor exits;
  try {
    BackdropWindow().events.keyDown(platform::Key::Escape, platform::KeyShift::None);
    ADD_FAILURE() << "Escape did not close";
  } catch (const platform::ProcessExitIntercepted& exit) {
    EXPECT_EQ(exit.reason, platform::ExitReason::Closed);
  }
}

}  // namespace
