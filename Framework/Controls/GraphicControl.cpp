#include "Framework/Controls/GraphicControl.h"

namespace platform {

void TGraphicControl::PerformMouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == TMouseButton::mbLeft) left_pressed_ = true;
  MouseDown(button, shift, x, y);
}

void TGraphicControl::PerformMouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == TMouseButton::mbLeft) {
    const bool inside = x >= 0 && y >= 0 && x < Width() && y < Height();
    const bool was_pressed = left_pressed_;
    left_pressed_ = false;
    if (was_pressed && inside) Click();
  }
  MouseUp(button, shift, x, y);
}

void TGraphicControl::MouseEnter() {
  if (on_mouse_enter_) on_mouse_enter_(this);
}

void TGraphicControl::MouseLeave() {
  if (on_mouse_leave_) on_mouse_leave_(this);
}

void TGraphicControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (on_mouse_down_) on_mouse_down_(this, button, shift, x, y);
}

void TGraphicControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (on_mouse_up_) on_mouse_up_(this, button, shift, x, y);
}

void TGraphicControl::Click() {
  if (on_click_) on_click_(this);
}

TBitmap& TGraphicControl::PrepareCanvas() {
  ++paints_;
  paint_requested_ = false;
  surface_.SetSize(Width(), Height());
  return surface_;
}

void TGraphicControl::RequestPaint() {
  paint_requested_ = true;
  Invalidate();
}

const TBitmap& TGraphicControl::Surface() {
  if (paint_requested_) {
    Paint();
    // A Paint that does not prepare the canvas still answers the request.
    paint_requested_ = false;
  }
  return surface_;
}

}  // namespace platform
