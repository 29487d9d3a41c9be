// TMainForm: construction from the form data, the two creation paths, update runs,
// composition of the interactive window and mouse routing.
#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

#include "Framework/Exception.h"
#include "Framework/IconPicture.h"
#include "Platform/Files.h"
#include "Framework/Graphics/Canvas.h"
#include "Framework/Graphics/Resample.h"
#include "Framework/MainForm.h"
#include "Framework/MessageBox.h"
#include "Framework/ProcessExit.h"
#include "Framework/Resources.h"
#include "Framework/RunLog.h"
#include "Core/Branding.h"
#include "Engine/Decode/DecoderThreads.h"
#include "Engine/DownloaderThread.h"
#include "Window/MainWnd.h"
#include "Window/Links.h"
#include "Window/DesktopIcon.h"
#include "Core/Settings.h"

using platform::TControl;
using platform::TRect;

namespace {

// The two live forms. The constructor fills the backdrop's reference first and the interactive one
// second, so the order of creation decides the roles; the destructor clears the form's own. Code
// that uses them must expect null.
TMainForm* g_backdrop = nullptr;
TMainForm* g_interactive = nullptr;

constexpr platform::TRgba kWhite{255, 255, 255, 255};
constexpr std::int32_t kPackResource = 1;

TRect BoundsOf(const TControl& control) {
  return TRect{control.Left(), control.Top(), control.Left() + control.Width(), control.Top() + control.Height()};
}

// An empty rectangle counts as nothing, not as a point at the origin: joining an empty one with
// {10, 10, 20, 20} gives {10, 10, 20, 20}. Frame relies on this when it starts from an empty dirty
// area.
TRect Union(const TRect& a, const TRect& b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return TRect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
               std::max(a.Bottom, b.Bottom)};
}

// Loads the form picture "<control>.<property>" into `picture` when the form has it.
bool LoadFormPicture(const std::string& control, const char* property, platform::TPicture& picture) {
  const auto bytes = platform::ProcessResources().Find(platform::ResourceType::Picture, control + "." + property);
  if (!bytes) return false;
  picture.LoadFromPngBytes(*bytes);
  return true;
}

// The resource is named after control and property, such as "total_progress.Bar". Returns false
// and leaves `image` as it was when the form has no such picture. A picture that is there but does
// not decode throws, and the exception passes through CreateControl.
bool LoadFormImage(const std::string& control, const char* property, platform::TPngImage& image) {
  const auto bytes = platform::ProcessResources().Find(platform::ResourceType::Picture, control + "." + property);
  if (!bytes) return false;
  image.LoadFromBytes(*bytes);
  return true;
}

// Draws `surface` at `bounds` over `frame` with its alpha, inside `clip` only.
void BlendSurface(platform::TBitmap& frame, const platform::TBitmap& surface, const TRect& bounds, const TRect& clip) {
  const TRect placed{bounds.Left, bounds.Top, bounds.Left + surface.Width(), bounds.Top + surface.Height()};
  // Cut to all four rectangles, so the row and column indexes below stay inside both bitmaps. A
  // surface 100 wide placed at 50 with bounds ending at 120 is drawn from its column 0 to 69.
  const TRect area = Intersect(Intersect(Intersect(placed, bounds), clip), frame.Bounds());
  if (area.IsEmpty()) return;
  for (std::int64_t y = area.Top; y < area.Bottom; ++y) {
    const auto source = surface.Row(static_cast<int>(y - placed.Top));
    auto target = frame.Row(static_cast<int>(y));
    for (std::int64_t x = area.Left; x < area.Right; ++x) {
      const platform::TRgba pixel = source[static_cast<std::size_t>(x - placed.Left)];
      // Fully clear pixels leave the frame alone and opaque ones are copied; only the values
      // between need the blend.
      if (pixel.a == 0) continue;
      auto& out = target[static_cast<std::size_t>(x)];
      out = pixel.a == 255 ? platform::TRgba{pixel.r, pixel.g, pixel.b, 255} : platform::BlendOver(out, pixel);
    }
  }
}

// `image`'s pixels with their alpha as it is (not premultiplied).
platform::TBitmap StraightBitmap(const platform::TPngImage& image) {
  platform::TBitmap bitmap(platform::TPixelFormat::pf32bit);
  bitmap.SetSize(static_cast<int>(image.Width()), static_cast<int>(image.Height()));
  for (std::uint32_t y = 0; y < image.Height(); ++y) image.ReadRowRgba(y, bitmap.Row(static_cast<int>(y)));
  return bitmap;
}

// The launcher's icon for its windows: the picture "Icon" (the studio's, written by
// packsmith icon, or the build's emblem). Nothing when the launcher carries none or
// it does not decode: the windows are whole without one, so that is no failure.
std::optional<platform::TBitmap> LauncherIcon() {
  const auto bytes = platform::ProcessResources().Find(platform::ResourceType::Picture, platform::kIconPictureName);
  if (!bytes) return std::nullopt;
  platform::TPngImage image;
  try {
    image.LoadFromBytes(*bytes);
  } catch (const platform::PngError& error) {
    platform::LogLine(std::string("window icon not shown: ") + error.what());
    return std::nullopt;
  }
  return StraightBitmap(image);
}

// Builds one control from its layout row. The kind picks the class, and the casts afterwards apply
// the settings of each class the object belongs to: a TImgBtn is also a TImage, so it gets the
// auto-size setting as well as its own pictures.
std::unique_ptr<TControl> CreateControl(const ControlLayout& layout) {
  std::unique_ptr<TControl> control;
  switch (layout.kind) {
    case ControlKind::Image: control = std::make_unique<platform::TImage>(); break;
    case ControlKind::ProgressBar: control = std::make_unique<TALProgressBar>(); break;
    case ControlKind::ImageButton: control = std::make_unique<TImgBtn>(); break;
    case ControlKind::Label: control = std::make_unique<TFormLabel>(); break;
    case ControlKind::Panel: control = std::make_unique<TControl>(); break;
  }
  // Place and size first: the pictures below are checked against the size.
  control->SetName(layout.name);
  control->SetBounds(layout.left, layout.top, layout.width, layout.height);
  control->SetTag(layout.tag);
  if (auto* image = dynamic_cast<platform::TImage*>(control.get())) image->SetAutoSize(layout.autoSize == AutoSizing::On);
  if (auto* bar = dynamic_cast<TALProgressBar*>(control.get())) {
    LoadFormImage(layout.name, "Background", bar->Background());
    LoadFormImage(layout.name, "Bar", bar->Bar());
    LoadFormImage(layout.name, "Peak", bar->Peak());
    LoadFormImage(layout.name, "Decoration", bar->Decoration());
    bar->SetMax(layout.max);
    bar->SetPeakX(layout.peakOffsetX);
  }
  if (auto* button = dynamic_cast<TImgBtn*>(control.get())) {
    button->SetFramesCount(layout.framesCount);
    button->SetInterval(layout.interval);
    LoadFormPicture(layout.name, "OverPict", button->OverPict());
    LoadFormPicture(layout.name, "DownPict", button->DownPict());
    LoadFormPicture(layout.name, "UpPict", button->UpPict());
    LoadFormPicture(layout.name, "DisPict", button->DisPict());
    LoadFormPicture(layout.name, "Picture", button->Picture());
  }
  if (auto* label = dynamic_cast<TFormLabel*>(control.get())) {
    if (platform::TPngImage picture; LoadFormImage(layout.name, "Picture", picture)) {
      label->SetPicture(StraightBitmap(picture));
    }
    label->SetCaption(layout.caption);
    label->SetStyle(platform::TextStyle{layout.fontFace, layout.fontHeight, layout.colour, layout.alignment, layout.wrap});
    label->SetCursor(layout.cursor);
  }
  control->SetVisible(layout.visibility == Visibility::Visible);
  if (layout.availability == Availability::Disabled) control->SetEnabled(false);
  return control;
}

}  // namespace

TMainForm* BackdropForm() { return g_backdrop; }
TMainForm* InteractiveForm() { return g_interactive; }

TMainForm::TMainForm(platform::IWindowSystem& system)
    : system_(system), role_(g_backdrop == nullptr ? platform::WindowRole::Backdrop : platform::WindowRole::Interactive) {
  // The application's reference is set before anything of the instance is built.
  (IsBackdrop() ? g_backdrop : g_interactive) = this;
  CreateControls();
  platform::WindowEvents events;
  events.hitTest = [this](int x, int y) {
    // The sum is a screen position in device pixels: a window at 300, 200 hit at 10, 5 gives 310,
    // 205. Unlike the mouse events below, it is not converted to design pixels here.
    const platform::TPoint origin = window_->Position();
    return WMNCHitTest(origin.x + x, origin.y + y);
  };
  events.scaleChanged = [this](int percent) { ScaleChanged(percent); };
  events.dragStarted = [this] { DragStarted(); };
  events.dragEnded = [this] { DragEnded(); };
  events.moved = [this] { WMMove(); };
  events.iconicThumbnail = [this](int max_width, int max_height) {
    return WMDwmSendIconicThumbnail(max_width, max_height);
  };
  events.iconicLivePreview = [this] { return WMDwmSendIconicLivePreviewBitmap(); };
  // The window system speaks in device pixels, the form in its design's.
  events.mouseDown = [this](platform::TMouseButton button, int x, int y) {
    MouseDown(button, scale_.ToDesign(x), scale_.ToDesign(y));
  };
  events.mouseUp = [this](platform::TMouseButton button, int x, int y) {
    MouseUp(button, scale_.ToDesign(x), scale_.ToDesign(y));
  };
  events.mouseMove = [this](int x, int y) { MouseMove(scale_.ToDesign(x), scale_.ToDesign(y)); };
  events.mouseLeave = [this] { MouseLeave(); };
  // Keys reach the interactive window, whichever of the two has the focus.
  events.keyDown = [](platform::Key key, platform::KeyShift shift) {
    if (TMainForm* form = InteractiveForm()) form->KeyDown(key, shift);
  };
  // Closing either window closes the main form, which ends the program.
  events.closeRequested = [] {
    if (g_backdrop != nullptr) g_backdrop->Close();
  };
  // The window opens at the display's scale (a shaped window keeps the size it
  // was made with), then follows the scale of the monitor it lies on.
  scale_ = platform::DisplayScale(system_.ScalePercent());
  window_ = system_.OpenWindow(LauncherBranding().caption, scale_.ToDevice(kFormWidth), scale_.ToDevice(kFormHeight),
                               role_, std::move(events));
  scale_ = platform::DisplayScale(window_->ScalePercent());
  // The window may lie on a monitor with another scale than the one it was opened for, so the size
  // is worked out again from the scale just read.
  window_->Resize(scale_.ToDevice(kFormWidth), scale_.ToDevice(kFormHeight));
  if (const auto icon = LauncherIcon()) window_->SetIcon(*icon);
  if (IsBackdrop()) {
    // One handler serves the program, set by the backdrop alone. It goes through g_backdrop rather
    // than `this`, so a message that comes when no backdrop exists is dropped.
    platform::SetMainFormMessageHandler([](unsigned message) {
      if (message == platform::kUpdateRunEndedMessage && g_backdrop != nullptr) g_backdrop->WMUpdateRunEnded();
    });
  }
}

TMainForm::~TMainForm() {
  // The order matters. The message handler goes first, so no run-ended message reaches a form
  // being taken apart. The update run has to end before messages_ is emptied and the controls are
  // freed, because StartUpdateRun gave it pointers to them.
  if (IsBackdrop()) platform::SetMainFormMessageHandler(nullptr);
  edit_brushes_.clear();
  browser_.reset();
  update_thread_.reset();  // waits for a running run, serving its synchronous calls
  hit_mask_.SetSize(0, 0);
  // The image pack and the message table go with the object, in that order.
  messages_.Assign({});
  pressed_ = hovered_ = nullptr;
  focused_ = nullptr;
  FreeControls();
  window_.reset();
  (IsBackdrop() ? g_backdrop : g_interactive) = nullptr;
}

// Fills controls_ in layout order, which is also the stacking order: ComposeArea paints from first
// to last and ControlAt searches from last to first. The named members are unowned pointers into
// that list.
void TMainForm::CreateControls() {
  for (const ControlLayout& layout : FormControlLayouts()) {
    controls_.push_back(CreateControl(layout));
  }

  // Null for an unknown name, and the casts below also give null for a control of another class.
  // The members connected further down need their layout row, with the matching kind, since they
  // are used without a test.
  const auto find = [this](const char* name) -> TControl* {
    for (const auto& control : controls_) {
      if (control->Name() == name) return control.get();
    }
    return nullptr;
  };
  background = dynamic_cast<platform::TImage*>(find("background"));
  const auto button = [&](const char* name) { return dynamic_cast<TImgBtn*>(find(name)); };
  const auto label = [&](const char* name) { return dynamic_cast<TFormLabel*>(find(name)); };
  const auto bar = [&](const char* name) { return dynamic_cast<TALProgressBar*>(find(name)); };
  file_progress = bar("file_progress");
  total_progress = bar("total_progress");
  CloseBtn = button("CloseBtn");
  MinBtn = button("MinBtn");
  FbBtn = button("FbBtn");
  StartBtn = button("StartBtn");
  FullCheckBtn = button("FullCheckBtn");
  engBtn = button("engBtn");
  secondlangBtn = button("secondlangBtn");
  thirdlangBtn = button("thirdlangBtn");
  WebsiteBtn = button("WebsiteBtn");
  DiscordBtn = button("DiscordBtn");
  YouTubeBtn = button("YouTubeBtn");
  SwitchBtn_SP = button("SwitchBtn_SP");
  SwitchBtn_PT = button("SwitchBtn_PT");
  SwitchBtn_EN = button("SwitchBtn_EN");
  AccountBtn = button("AccountBtn");
  downloadStatus = label("downloadStatus");
  lblStatus = label("lblStatus");
  speedStatus = label("speedStatus");
  fileProgress = label("fileProgress");
  totalProgress = label("totalProgress");
  PassRecovery = label("PassRecovery");
  Info = label("Info");
  Media = label("Media");
  Percentage = label("Percentage");
  Downloaded = label("Downloaded");
  Panel1 = find("Panel1");
  // The news page's place is the studio's (its branding), the form's by default.
  const NewsPlace news_place = NewsPlaceOf(LauncherBranding());
  Panel1->SetBounds(news_place.x, news_place.y, news_place.width, news_place.height);

  // The handlers, as the form connects them.
  CloseBtn->SetOnClick([this](TControl*) { CloseBtnClick(); });
  MinBtn->SetOnClick([this](TControl*) { MinBtnClick(); });
  FbBtn->SetOnClick([this](TControl*) { FbBtnClick(); });
  StartBtn->SetOnClick([this](TControl*) { StartBtnClick(); });
  FullCheckBtn->SetOnClick([this](TControl*) { FullCheckBtnClick(); });
  engBtn->SetOnClick([this](TControl*) { engBtnClick(); });
  secondlangBtn->SetOnClick([this](TControl*) { secondlangBtnClick(); });
  thirdlangBtn->SetOnClick([this](TControl*) { thirdlangBtnClick(); });
  WebsiteBtn->SetOnClick([this](TControl*) { WebsiteBtnClick(); });
  DiscordBtn->SetOnClick([this](TControl*) { DiscordBtnClick(); });
  YouTubeBtn->SetOnClick([this](TControl*) { YouTubeBtnClick(); });
  // The one label with a click handler. Labels get no press event; MouseUp calls Click on them
  // directly.
  PassRecovery->SetOnClick([this] { PassRecoveryClick(); });
  SwitchBtn_SP->SetOnClick([this](TControl*) { SwitchBtn_SPClick(); });
  SwitchBtn_PT->SetOnClick([this](TControl*) { SwitchBtn_PTClick(); });
  SwitchBtn_EN->SetOnClick([this](TControl*) { SwitchBtn_ENClick(); });
  AccountBtn->SetOnClick([this](TControl*) { AccountBtnClick(); });
}

// Leaves the form as if it had no controls: everything that points at one is cleared together with
// it. KeyDown and Repaint take an empty controls_ as the sign to do nothing.
void TMainForm::FreeControls() {
  pressed_ = hovered_ = nullptr;
  focused_ = nullptr;
  while (!controls_.empty()) controls_.pop_back();  // the last first
  background = nullptr;
  file_progress = total_progress = nullptr;
  CloseBtn = MinBtn = FbBtn = StartBtn = FullCheckBtn = engBtn = secondlangBtn = thirdlangBtn = nullptr;
  WebsiteBtn = DiscordBtn = YouTubeBtn = SwitchBtn_SP = SwitchBtn_PT = SwitchBtn_EN = AccountBtn = nullptr;
  downloadStatus = lblStatus = speedStatus = fileProgress = totalProgress = nullptr;
  PassRecovery = Info = Media = Percentage = Downloaded = nullptr;
  Panel1 = nullptr;
  // Snapshots match controls_ by index and the scaled surfaces are keyed by control address, so
  // both would be wrong for controls made later.
  snapshots_.clear();
  scaled_surfaces_.clear();
  frame_valid_ = false;
}

std::vector<TControl*> TMainForm::Controls() const {
  std::vector<TControl*> list;
  for (const auto& control : controls_) list.push_back(control.get());
  return list;
}

void TMainForm::Create() {
  try {
    // A throw skips the steps that follow it. CreateInteractive starts the update run last, so a
    // failure before that leaves a window without a run.
    FormCreate();
  } catch (const std::exception& error) {
    // The form framework shows it; the program goes on with the half-built window.
    platform::ShowExceptionBox(error.what());
  }
}

void TMainForm::FormCreate() {
  if (IsBackdrop()) {
    CreateBackdrop();
  } else {
    CreateInteractive();
  }
}

void TMainForm::LoadImagePack() { pack_.Load(platform::ResourceName(kPackResource)); }

void TMainForm::CreateBackdrop() {
  // The settings are read here, so the backdrop has to be created before the interactive form,
  // which takes values from them when it starts its run.
  if (!LoadLauncherSettings()) platform::EndProcess(platform::ExitReason::StartupFailure);
  const Settings& settings = LauncherSettings();
  if (!settings.noShortcut) {
    CreateDesktopIcon(platform::ExecutablePath(), settings.shortcutName, platform::ExecutableFolder(),
                      LauncherBranding().shortcutComment);
  }
  LoadImagePack();
  platform::TPngImage image;
  pack_.GetImage(-1, image);
  PaintBackdrop(image);
  FreeControls();
}

void TMainForm::CreateInteractive() {
  LoadImagePack();
  RegisterEmbeddedFonts();
  LoadLanguageChoice();
  ApplyLanguage("");
  BuildWindowRegion();
  BuildEditBrushes();
  // The window's colour is white and white is its transparent colour: the frame
  // starts white, and white pixels are cut out of the window's shape.
  frame_valid_ = false;
  // The main form's taskbar button shows the runs' progress where the system has one.
  if (TMainForm* backdrop = BackdropForm(); backdrop != nullptr && backdrop->window_ != nullptr) {
    taskbar_object_ = system_.OpenTaskbarProgress(*backdrop->window_);
    // The run gets the address of taskbar_, a plain pointer beside the owning object; it stays
    // null where the system has no taskbar progress.
    taskbar_ = taskbar_object_.get();
    if (taskbar_ != nullptr) taskbar_->SetProgressState(platform::TaskbarProgressState::NoProgress);
  }
  StartBtn->SetEnabled(false);
  FullCheckBtn->SetEnabled(false);
  BuildHitMask();
  Downloaded->Hide();
  // Last, because the run is handed the labels, bars and buttons prepared above.
  StartUpdateRun(LauncherSettings().reservedFlag, run_options_.fullCheck);
}

// Packs the settings, the controls to report into and the message table into one structure and
// starts a run with it. Controls, messages_, storedTime and taskbar_ are passed by address, so
// they have to outlive the run; the destructor keeps to that by ending the run before it frees the
// controls.
void TMainForm::StartUpdateRun(bool reserved_flag, bool full_check) {
  Settings& configuration = LauncherSettings();
  DownloadSettings settings;
  settings.serverAddress = configuration.serverAddress;
  settings.gameExe = configuration.gameExe;
  settings.reservedFlag = reserved_flag;
  settings.fullCheck = full_check;
  settings.statusLabel = lblStatus;
  settings.percentLabel = Percentage;
  settings.sizeLabel = downloadStatus;
  settings.speedLabel = speedStatus;
  settings.fileBar = file_progress;
  settings.totalBar = total_progress;
  settings.startButton = StartBtn;
  settings.fullCheckButton = FullCheckBtn;
  settings.messages = &messages_;
  settings.skipPeerVerify = false;
  settings.skipHostVerify = false;
  // Zero means that no number was given: 4 in the run options is used as it is, 0 leaves the
  // choice to the environment.
  settings.decoderThreads =
      run_options_.decoderThreads != 0 ? run_options_.decoderThreads : DecoderThreadsFromEnvironment();
  settings.trustedKeys = TrustedKeys::FromBundle(platform::ProcessResources());
  // Built before the old run is freed, so an exception while building leaves update_thread_ as it
  // was.
  auto run = std::make_unique<TDownloaderThread>(&configuration.storedTime, &taskbar_, settings);
  // Freeing the previous run waits for its end while serving its last calls.
  update_thread_.reset();
  update_thread_ = std::move(run);
  update_thread_->Start();
}

// Runs on the backdrop but acts on the interactive form. The outcome is read from the status
// caption: only the texts at 6 and 7 of the current message table count as success. Whatever
// changes the caption or the table between the run's last text and this message therefore changes
// the result.
void TMainForm::WMUpdateRunEnded() {
  TMainForm* form = InteractiveForm();
  if (form == nullptr || form->lblStatus == nullptr) return;
  const MessageTable& table = form->messages_;
  const std::string& status = form->lblStatus->Caption();
  // The count is tested first, so a short or empty table gives failure instead of a lookup out of
  // range; with 7 entries the highest index is 6 and Get(7) is not reached.
  const bool ok = table.Count() > 7 && (status == table.Get(6) || status == table.Get(7));
  form->Downloaded->SetVisible(ok);
  form->StartBtn->SetEnabled(ok);
}

void TMainForm::Show() { window_->Show(); }

// ---- Composition ----

void TMainForm::ComposeSurface(const TControl* owner, const platform::TBitmap& surface, const TRect& bounds,
                               const TRect& clip) {
  // At the design size the surface is blended as it is. At another scale a smooth scaled copy is
  // kept for each owner, so a repaint does not have to resample a picture that has not changed.
  if (scale_.IsDesignSize()) {
    BlendSurface(frame_, surface, bounds, clip);
    return;
  }
  const TRect placed = scale_.ToDevice(
      TRect{bounds.Left, bounds.Top, bounds.Left + surface.Width(), bounds.Top + surface.Height()});
  // The news page has no owner among the controls and thus no invalidation count to judge a copy
  // by, so it is resampled straight into the frame.
  if (owner == nullptr) {
    platform::DrawSmoothOver(frame_, placed, surface, Intersect(clip, scale_.ToDevice(bounds)));
    return;
  }
  ScaledSurface& scaled = scaled_surfaces_[owner];
  // A copy is good only while source, invalidation count, scale and size all match. The count
  // catches a control that redrew into the same bitmap, which the address alone would not show.
  if (scaled.source != &surface || scaled.invalidations != owner->InvalidationCount() ||
      scaled.percent != scale_.Percent() || scaled.pixels.Width() != placed.Width() ||
      scaled.pixels.Height() != placed.Height()) {
    scaled.pixels.SetSize(static_cast<int>(placed.Width()), static_cast<int>(placed.Height()));
    platform::DrawSmoothOver(scaled.pixels, scaled.pixels.Bounds(), surface, scaled.pixels.Bounds());
    scaled.source = &surface;
    scaled.invalidations = owner->InvalidationCount();
    scaled.percent = scale_.Percent();
  }
  BlendSurface(frame_, scaled.pixels, scale_.ToDevice(bounds), clip);
}

void TMainForm::ComposeArea(const TRect& area) {
  const TRect clip = Intersect(scale_.ToDevice(area), frame_.Bounds());
  if (clip.IsEmpty()) return;
  // The area is wiped first, since the surfaces are blended with their alpha: over old pixels,
  // soft edges would grow denser with each repaint.
  platform::FillRect(frame_, clip, kWhite);
  for (const auto& control : controls_) {
    if (!control->Visible()) continue;
    const TRect bounds = BoundsOf(*control);
    if (Intersect(scale_.ToDevice(bounds), clip).IsEmpty()) continue;
    if (auto* graphic = dynamic_cast<platform::TGraphicControl*>(control.get())) {
      ComposeSurface(graphic, graphic->Surface(), bounds, clip);
    } else if (const auto* label = dynamic_cast<const TFormLabel*>(control.get())) {
      ComposeSurface(label, label->Picture(), bounds, clip);
      // Letters are drawn at the scaled size, never stretched.
      platform::TextStyle style = label->Style();
      // At least 1, so that a small font at a small scale is not rounded down to height 0.
      style.height = std::max(1, scale_.ToDevice(style.height));
      system_.Text().DrawText(frame_, scale_.ToDevice(bounds), clip, label->Caption(), style);
    }
  }
  DrawFocusMark(clip);
  // The news page lies above every control once shown.
  if (browser_ != nullptr && browser_->Visible() && browser_->Page() != nullptr) {
    ComposeSurface(nullptr, browser_->Page()->Picture(), browser_->Bounds(), clip);
  }
}

void TMainForm::DrawFocusMark(const TRect& clip) {
  if (focused_ == nullptr || !focused_->Visible() || !focused_->Enabled()) return;
  const TRect bounds = BoundsOf(*focused_);
  const TRect box = scale_.ToDevice(bounds);
  // A frame inside the button's edge (outside it the window has no pixels): two
  // design pixels wide, one on the smallest buttons.
  const int thickness = std::max(1, scale_.ToDevice(std::min(bounds.Width(), bounds.Height()) >= 20 ? 2 : 1));
  const TRect edges[] = {{box.Left, box.Top, box.Right, box.Top + thickness},
                         {box.Left, box.Bottom - thickness, box.Right, box.Bottom},
                         {box.Left, box.Top, box.Left + thickness, box.Bottom},
                         {box.Right - thickness, box.Top, box.Right, box.Bottom}};
  for (const TRect& edge : edges) platform::FillRect(frame_, Intersect(edge, clip), kFocusMarkColour);
}

std::vector<TImgBtn*> TMainForm::FocusOrder() const {
  std::vector<TImgBtn*> buttons;
  for (const auto& control : controls_) {
    auto* button = dynamic_cast<TImgBtn*>(control.get());
    if (button == nullptr || !button->Visible() || !button->Enabled()) continue;
    if (button->Left() >= kFormWidth || button->Top() >= kFormHeight) continue;  // never seen
    buttons.push_back(button);
  }
  // Reading order compares Top first and Left only on a tie: buttons at Top 10 with Left 200 and
  // Left 50 and one at Top 40 come out as 50, 200, then the one at 40.
  std::stable_sort(buttons.begin(), buttons.end(), [](const TImgBtn* a, const TImgBtn* b) {
    return std::make_pair(a->Top(), a->Left()) < std::make_pair(b->Top(), b->Left());
  });
  return buttons;
}

void TMainForm::MoveFocus(platform::KeyShift shift) {
  // Worked out anew for each key, since update runs enable and disable buttons in between.
  const std::vector<TImgBtn*> order = FocusOrder();
  if (order.empty()) return;
  const bool backwards = shift == platform::KeyShift::Shift;
  TImgBtn* next = nullptr;
  if (focused_ == nullptr) {
    next = backwards ? order.back() : order.front();
  } else {
    // From the focused button's place in reading order, even when it can no
    // longer take the focus itself.
    const auto place = std::make_pair(focused_->Top(), focused_->Left());
    const auto key = [](const TImgBtn* b) { return std::make_pair(b->Top(), b->Left()); };
    // With places (10, 50), (10, 200) and (40, 0) as Top and Left and the focus on the first, Tab
    // goes to (10, 200); Shift+Tab finds nothing before it and wraps to (40, 0).
    if (backwards) {
      for (auto it = order.rbegin(); it != order.rend() && next == nullptr; ++it) {
        if (key(*it) < place) next = *it;
      }
      if (next == nullptr) next = order.back();
    } else {
      for (auto it = order.begin(); it != order.end() && next == nullptr; ++it) {
        if (place < key(*it)) next = *it;
      }
      if (next == nullptr) next = order.front();
    }
  }
  // Moving the focus changes no control's invalidation count, so Frame would not see it; the old
  // and the new place are noted here for the next frame.
  if (focused_ != nullptr) focus_dirty_ = Union(focus_dirty_, BoundsOf(*focused_));
  focused_ = next;
  focus_dirty_ = Union(focus_dirty_, BoundsOf(*focused_));
}

void TMainForm::KeyDown(platform::Key key, platform::KeyShift shift) {
  if (IsBackdrop() || controls_.empty()) return;
  switch (key) {
    case platform::Key::Tab: MoveFocus(shift); break;
    case platform::Key::Enter:
    case platform::Key::Space:
      if (focused_ != nullptr && focused_->Visible() && focused_->Enabled()) {
        // Pressed as the mouse presses it, at its centre: the same pictures and click.
        const int x = focused_->Width() / 2, y = focused_->Height() / 2;
        // A copy, so that press and release reach the same button even if a handler changes
        // focused_ in between.
        TImgBtn* button = focused_;
        button->PerformMouseDown(platform::TMouseButton::mbLeft, platform::TShiftState::None, x, y);
        button->PerformMouseUp(platform::TMouseButton::mbLeft, platform::TShiftState::None, x, y);
      }
      break;
    case platform::Key::Escape: CloseBtnClick(); break;
  }
  Repaint();
}

// Brings the frame up to date and returns it. Each control's invalidation count, visibility and
// bounds are compared with the snapshot of the last call, and one rectangle around all differences
// is painted again. The news page is not among the controls: it shows up because
// BrowserDocumentComplete invalidates Panel1 beneath it.
const platform::TBitmap& TMainForm::Frame() {
  TRect dirty;
  const int width = scale_.ToDevice(kFormWidth), height = scale_.ToDevice(kFormHeight);
  if (!frame_valid_ || frame_.Width() != width || frame_.Height() != height) {
    frame_.SetSize(width, height);
    snapshots_.assign(controls_.size(), Snapshot{});
    dirty = TRect{0, 0, kFormWidth, kFormHeight};
    frame_valid_ = true;
  }
  dirty = Union(dirty, focus_dirty_);
  focus_dirty_ = TRect{};
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    TControl& control = *controls_[i];
    // A paint the control asked for runs now, once per frame however many
    // changes came since the last one; its invalidation counts in this frame.
    if (auto* graphic = dynamic_cast<platform::TGraphicControl*>(&control)) graphic->Surface();
    Snapshot now{control.InvalidationCount(), control.Visible(), BoundsOf(control)};
    Snapshot& before = snapshots_[i];
    if (now.invalidations != before.invalidations || now.visible != before.visible || !(now.bounds == before.bounds)) {
      // Both places count: a control moved from {0, 0, 10, 10} to {20, 0, 30, 10} dirties {0, 0,
      // 30, 10}, so its old image is wiped too.
      dirty = Union(dirty, Union(before.bounds, now.bounds));
    }
    before = now;
  }
  last_dirty_ = dirty;
  if (!dirty.IsEmpty()) ComposeArea(dirty);
  return frame_;
}

void TMainForm::Repaint() {
  if (IsBackdrop() || controls_.empty()) return;
  Frame();
  if (!last_dirty_.IsEmpty()) window_->Present(frame_, Intersect(scale_.ToDevice(last_dirty_), frame_.Bounds()));
}

void TMainForm::ScaleChanged(int percent) {
  const platform::DisplayScale scale(percent);
  if (scale == scale_) return;
  scale_ = scale;
  if (IsBackdrop()) {
    if (backdrop_pixels_.Width() > 0) ShowBackdrop();
    return;
  }
  window_->Resize(scale_.ToDevice(kFormWidth), scale_.ToDevice(kFormHeight));
  frame_valid_ = false;
  // The shape is made for one scale and is applied again after a change, but only once a region
  // mask exists.
  if (region_mask_.Width() > 0) ApplyShape();
  window_->Present(Frame(), frame_.Bounds());
}

// ---- Mouse ----

TControl* TMainForm::ControlAt(int x, int y) const {
  // From the last control to the first, so the topmost one wins. Hidden and disabled controls are
  // passed over, and what lies beneath them gets the mouse.
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    TControl* control = it->get();
    if (!control->Visible() || !control->Enabled()) continue;
    // Left and top edges belong to the control, right and bottom ones do not: Left 10 with Width 5
    // covers 10 to 14.
    if (x < control->Left() || y < control->Top() || x >= control->Left() + control->Width() ||
        y >= control->Top() + control->Height()) {
      continue;
    }
    if (dynamic_cast<platform::TGraphicControl*>(control) != nullptr) return control;
    if (auto* label = dynamic_cast<TFormLabel*>(control); label != nullptr && label->Clickable()) return control;
  }
  return nullptr;
}

std::string TMainForm::NewsLinkAt(int x, int y) const {
  return browser_ != nullptr ? browser_->LinkAt(x, y) : std::string();
}

bool TMainForm::InNewsPage(int x, int y) const {
  if (browser_ == nullptr || !browser_->Visible() || browser_->Page() == nullptr) return false;
  const TRect& place = browser_->Bounds();
  return x >= place.Left && y >= place.Top && x < place.Right && y < place.Bottom;
}

void TMainForm::MouseDown(platform::TMouseButton button, int x, int y) {
  // The news page lies above the controls: a press there is the page's.
  news_pressed_link_.clear();
  if (InNewsPage(x, y)) {
    pressed_ = nullptr;
    if (button == platform::TMouseButton::mbLeft) news_pressed_link_ = NewsLinkAt(x, y);
    return;
  }
  TControl* control = ControlAt(x, y);
  // Remembered because the release belongs to the control that was pressed, wherever the pointer
  // is by then.
  pressed_ = control;
  if (auto* graphic = dynamic_cast<platform::TGraphicControl*>(control)) {
    graphic->PerformMouseDown(button, platform::TShiftState::None, x - control->Left(), y - control->Top());
  }
}

void TMainForm::MouseUp(platform::TMouseButton button, int x, int y) {
  // Taken and cleared before a handler runs, so no stale press is left behind whatever the click
  // does.
  TControl* control = pressed_;
  pressed_ = nullptr;
  if (!news_pressed_link_.empty()) {
    // A link opens when the button is released over the link it was pressed on.
    const std::string link = std::move(news_pressed_link_);
    news_pressed_link_.clear();
    if (button == platform::TMouseButton::mbLeft && NewsLinkAt(x, y) == link) OpenLink(link);
    return;
  }
  if (control == nullptr) return;
  if (auto* graphic = dynamic_cast<platform::TGraphicControl*>(control)) {
    // The position is relative to the control and can be negative or past its size, as the release
    // may come outside it.
    graphic->PerformMouseUp(button, platform::TShiftState::None, x - control->Left(), y - control->Top());
  } else if (auto* label = dynamic_cast<TFormLabel*>(control)) {
    const bool inside = x >= label->Left() && y >= label->Top() && x < label->Left() + label->Width() &&
                        y < label->Top() + label->Height();
    if (button == platform::TMouseButton::mbLeft && inside) label->Click();
  }
}

void TMainForm::MouseMove(int x, int y) {
  TControl* control = InNewsPage(x, y) ? nullptr : ControlAt(x, y);
  // Leave and enter are sent once per change of control, the old one first. Moving onto the news
  // page counts as leaving, as `control` is null there.
  if (control != hovered_) {
    if (auto* graphic = dynamic_cast<platform::TGraphicControl*>(hovered_)) graphic->MouseLeave();
    hovered_ = control;
    if (auto* graphic = dynamic_cast<platform::TGraphicControl*>(hovered_)) graphic->MouseEnter();
  }
  bool hand = false;
  if (control != nullptr) {
    // The hand comes from the layout row with the control's name, so a cursor set on the control
    // later has no effect here.
    for (const ControlLayout& layout : FormControlLayouts()) {
      if (control->Name() == layout.name) hand = layout.cursor == MouseCursor::Hand;
    }
  }
  if (control == nullptr && !NewsLinkAt(x, y).empty()) hand = true;
  window_->SetCursor(hand ? platform::CursorShape::Hand : platform::CursorShape::Arrow);
}

void TMainForm::MouseLeave() {
  if (auto* graphic = dynamic_cast<platform::TGraphicControl*>(hovered_)) graphic->MouseLeave();
  hovered_ = nullptr;
}
