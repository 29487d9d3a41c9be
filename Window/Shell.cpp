// TMainForm: the window shell. The backdrop shows the background with per-pixel
// alpha; the interactive window keeps only its controls (its shape) and lets the
// pair be dragged by the backdrop and by drag handles; both move together.
#include "Framework/Exception.h"
#include "Framework/Graphics/Canvas.h"
#include "Framework/Graphics/Resample.h"
#include "Framework/MessageBox.h"
#include "Framework/ProcessExit.h"
#include "Framework/Resources.h"
#include "Core/Languages.h"
#include "Window/MainWnd.h"
#include "Window/ShellPixels.h"

using platform::TRect;

namespace {

// True while the player drags the interactive window by a drag handle. Set when a
// press that the hit test answered Caption starts a drag, not by the hit test
// itself: Windows asks the hit test on every pointer move.
bool g_drag_flag = false;

TRect BoundsOf(const platform::TControl& control) {
  return TRect{control.Left(), control.Top(), control.Left() + control.Width(), control.Top() + control.Height()};
}

[[noreturn]] void FontFailure(const char* step) {
  platform::ShowMessageBox("Failure", step, platform::MessageIcon::Error);
  platform::EndProcess(platform::ExitReason::StartupFailure);
}

}  // namespace

void TMainForm::PaintBackdrop(const platform::TPngImage& image) {
  if (!image.HasAlpha()) throw platform::Exception("The background image has no alpha channel");
  backdrop_pixels_ = PremultipliedBitmap(image);
  ShowBackdrop();
}

void TMainForm::ShowBackdrop() {
  if (scale_.IsDesignSize()) {
    window_->Resize(backdrop_pixels_.Width(), backdrop_pixels_.Height());
    window_->PaintLayered(backdrop_pixels_);
    return;
  }
  const platform::TBitmap scaled = platform::ResizedPremultiplied(
      backdrop_pixels_, scale_.ToDevice(backdrop_pixels_.Width()), scale_.ToDevice(backdrop_pixels_.Height()));
  window_->Resize(scaled.Width(), scaled.Height());
  window_->PaintLayered(scaled);
}

void TMainForm::SwitchBackdrop(std::int32_t id) {
  if (!IsBackdrop()) throw platform::Exception("Wrong Form");
  platform::TPngImage image;
  pack_.GetImage(id, image);
  if (TMainForm* interactive = InteractiveForm(); interactive != nullptr && interactive->background != nullptr) {
    interactive->background->Picture().Assign(image);
    interactive->RefreshEditBrushes();
  }
  PaintBackdrop(image);
}

void TMainForm::BuildWindowRegion() {
  region_mask_.SetSize(kFormWidth, kFormHeight);  // empty: every pixel outside
  AddToMask(region_mask_, BoundsOf(*Panel1));
  platform::TPngImage image;
  pack_.GetImage(-1, image);
  background->Picture().Assign(image);
  for (platform::TControl* control : Controls()) {
    // Downloaded is hidden now but shown by the end of a run; it belongs to the
    // region, or its text could never be seen.
    if ((!control->Visible() && control != Downloaded) || control == background) continue;
    AddToMask(region_mask_, BoundsOf(*control));
    const auto* button = dynamic_cast<const TImgBtn*>(control);
    if (button == nullptr) continue;
    const platform::TPngImage* picture = button->Picture().Png();
    if (picture != nullptr && picture->HasAlpha()) CutTransparentPixels(region_mask_, BoundsOf(*control), *picture);
  }
  ApplyShape();
}

void TMainForm::ApplyShape() {
  // The region at the display's scale, each design pixel a block of device pixels.
  platform::TBitmap shape(platform::TPixelFormat::pf32bit);
  const platform::TBitmap& frame = Frame();
  shape.SetSize(frame.Width(), frame.Height());
  platform::CopyRect(shape, shape.Bounds(), region_mask_, region_mask_.Bounds());
  // White is the window's transparent colour: where the composed window is white
  // it is see-through too.
  CutColour(shape, frame, platform::TRgba{255, 255, 255, 255});
  window_->SetShape(shape);
}

void TMainForm::BuildHitMask() {
  hit_mask_.SetSize(kFormWidth, kFormHeight);  // all black: no drag handle
  for (platform::TControl* control : Controls()) {
    if (!control->Visible() || control->Tag() == 0 || dynamic_cast<TImgBtn*>(control) != nullptr) continue;
    AddToMask(hit_mask_, BoundsOf(*control));
  }
}

void TMainForm::BuildEditBrushes() {
  if (!edit_brushes_.empty()) throw platform::Exception("Non-empty brushes!");
  // The form has no edit box (the platform has no edit control), so no control
  // enters the map; the map and its refresh stay for forms that have them.
  RefreshEditBrushes();
}

void TMainForm::RefreshEditBrushes() {
  for (auto& [control, brush] : edit_brushes_) {
    platform::TBitmap bitmap(platform::TPixelFormat::pf24bit);
    bitmap.SetSize(control->Width(), control->Height());
    if (background != nullptr) {
      DrawOver(bitmap, background->Surface(), -control->Left(), -control->Top());
    }
    brush = std::move(bitmap);
  }
}

platform::HitTestResult TMainForm::WMNCHitTest(int screen_x, int screen_y) {
  bool hit = false;
  if (!IsBackdrop()) {
    const platform::TPoint origin = window_->Position();
    const int x = scale_.ToDesign(screen_x - origin.x);
    const int y = scale_.ToDesign(screen_y - origin.y);
    hit = x >= 0 && y >= 0 && x < hit_mask_.Width() && y < hit_mask_.Height() && hit_mask_.Pixel(x, y).a != 0;
  }
  return IsBackdrop() || hit ? platform::HitTestResult::Caption : platform::HitTestResult::Client;
}

void TMainForm::DragStarted() { g_drag_flag = !IsBackdrop(); }

void TMainForm::DragEnded() { g_drag_flag = false; }

void TMainForm::WMMove() {
  if (!IsBackdrop() && !g_drag_flag) return;
  TMainForm* other = IsBackdrop() ? InteractiveForm() : BackdropForm();
  if (other == nullptr || other->window_ == nullptr) return;
  const platform::TPoint position = window_->Position();
  if (other->window_->Position() == position) return;
  other->window_->MoveAndRaise(position.x, position.y);
}

platform::TBitmap TMainForm::WMDwmSendIconicLivePreviewBitmap() {
  TMainForm* interactive = InteractiveForm();
  if (interactive == nullptr || interactive->background == nullptr) return platform::TBitmap{};
  const platform::TPngImage* background_image = interactive->background->Picture().Png();
  // The whole window with all its controls, not only what the shape lets through.
  platform::TBitmap pixels = interactive->Frame();
  if (!interactive->scale_.IsDesignSize()) {
    // The taskbar's pictures keep the design's size; the system scales them down anyway.
    platform::TBitmap design(platform::TPixelFormat::pf24bit);
    design.SetSize(kFormWidth, kFormHeight);
    platform::CopyRect(design, design.Bounds(), pixels, pixels.Bounds());
    pixels = std::move(design);
  }
  return background_image != nullptr ? IconicBitmap(pixels, *background_image) : pixels;
}

platform::TBitmap TMainForm::WMDwmSendIconicThumbnail(int max_width, int max_height) {
  return ScaledThumbnail(WMDwmSendIconicLivePreviewBitmap(), max_width, max_height);
}

void TMainForm::RegisterEmbeddedFonts() {
  for (std::int32_t id = 0;; id += 100) {
    const auto entry = platform::ProcessResources().FindString(id);
    if (!entry || entry->empty()) break;
    LoadEmbeddedFont(FontResourceOfEntry(*entry));
  }
}

void TMainForm::LoadEmbeddedFont(const std::string& resource_name) {
  const auto& resources = platform::ProcessResources();
  auto data = resources.Find(platform::ResourceType::RCData, resource_name);
  if (!data) data = resources.Find(platform::ResourceType::Font, resource_name);
  if (!data) FontFailure("FindResource");
  if (!system_.Text().RegisterFont(*data)) FontFailure("AddFontMemResourceEx");
}
