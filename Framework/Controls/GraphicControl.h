#pragma once
// TGraphicControl: a windowless control that draws itself in Paint.
//
// Each graphic control owns a surface (pf32bit, the control's size) that holds its
// current look. A control repaints the surface when its content changes and calls
// Invalidate, so that the window holding it composes the surface again at the
// control's bounds. The control also repaints after every size change. A control
// whose content changes often (a progress bar fed by many calls between two
// frames) asks for a paint instead (RequestPaint): the surface is painted once,
// with the values then current, when it is next read.
//
// Input: the window delivers mouse events through PerformMouseDown/PerformMouseUp
// and MouseEnter/MouseLeave, with coordinates relative to the control; which
// controls receive them (visible, enabled, under the pointer) is the window's
// choice. All of this runs on the main thread.

#include <cstdint>
#include <functional>

#include "Framework/Controls/Control.h"
#include "Framework/Graphics/Bitmap.h"

namespace platform {

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

// Keys held during a mouse event, as flags.
enum class TShiftState : std::uint8_t { None = 0, Shift = 1, Alt = 2, Ctrl = 4 };
constexpr TShiftState operator|(TShiftState a, TShiftState b) {
  return static_cast<TShiftState>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}

class TGraphicControl : public TControl {
 public:
  using NotifyEvent = std::function<void(TControl* sender)>;
  using MouseEvent = std::function<void(TControl* sender, TMouseButton button, TShiftState shift, int x, int y)>;

  // Draws the control into its surface. Main thread.
  virtual void Paint() {}

  // The control's current look, Width() x Height() once painted; a paint that was
  // asked for (RequestPaint) runs first.
  const TBitmap& Surface();
  // How many times the control painted its surface (each Paint that prepared the
  // canvas), so that a window or a test can see what a change cost.
  std::uint64_t PaintCount() const { return paints_; }

  // A button went down over the control: a left press is remembered for the
  // click, then MouseDown runs.
  void PerformMouseDown(TMouseButton button, TShiftState shift, int x, int y);
  // A button came up: releasing the left button inside the control after a left
  // press there clicks (Click), then MouseUp runs.
  void PerformMouseUp(TMouseButton button, TShiftState shift, int x, int y);
  // The pointer entered or left the control: runs the OnMouseEnter/OnMouseLeave
  // handler.
  void MouseEnter();
  void MouseLeave();

  // Overridable steps of the events above; the base versions run the form's
  // OnMouseDown, OnMouseUp and OnClick handlers.
  virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
  virtual void Click();

  void SetOnMouseDown(MouseEvent handler) { on_mouse_down_ = std::move(handler); }
  void SetOnMouseUp(MouseEvent handler) { on_mouse_up_ = std::move(handler); }
  void SetOnClick(NotifyEvent handler) { on_click_ = std::move(handler); }
  void SetOnMouseEnter(NotifyEvent handler) { on_mouse_enter_ = std::move(handler); }
  void SetOnMouseLeave(NotifyEvent handler) { on_mouse_leave_ = std::move(handler); }

 protected:
  // The surface to paint into, resized to the control and cleared to transparent.
  TBitmap& PrepareCanvas();
  // Marks the surface out of date and invalidates the control: the next read of
  // Surface paints it, however many requests came before.
  void RequestPaint();
  void Resized() override { Paint(); }

 private:
  TBitmap surface_{TPixelFormat::pf32bit};
  std::uint64_t paints_ = 0;
  bool paint_requested_ = false;
  bool left_pressed_ = false;
  MouseEvent on_mouse_down_;
  MouseEvent on_mouse_up_;
  NotifyEvent on_click_;
  NotifyEvent on_mouse_enter_;
  NotifyEvent on_mouse_leave_;
};

}  // namespace platform
