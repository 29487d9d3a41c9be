#pragma once
// The launcher's form written once as data: every control with its class, place,
// size, Tag, initial state and, for labels, font, colour and alignment, in creation
// order (which is also painting order, the first at the bottom). TMainForm builds
// its controls from this table and loads their pictures from the form's picture
// resources ("<control>.<property>").

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "Framework/Controls/Label.h"
#include "Framework/Graphics/Bitmap.h"
#include "Framework/Graphics/Geometry.h"
#include "Platform/Window.h"

inline constexpr int kFormWidth = 1140;
inline constexpr int kFormHeight = 720;
// The form's default font (Percentage keeps it) and the labels' design font.
inline constexpr const char* kFormFontFace = "Tahoma";
inline constexpr int kFormFontHeight = 12;

enum class ControlKind { Image, ProgressBar, ImageButton, Label, Panel };
enum class Visibility { Hidden, Visible };
enum class Availability { Disabled, Enabled };
enum class MouseCursor { Default, Hand };
enum class AutoSizing { Off, On };

struct ControlLayout {
  const char* name;
  ControlKind kind;
  int left, top, width, height;
  int tag;
  Visibility visibility;
  Availability availability;
  MouseCursor cursor = MouseCursor::Default;
  AutoSizing autoSize = AutoSizing::Off;
  // Labels: design caption and font.
  const char* caption = "";
  const char* fontFace = kFormFontFace;
  int fontHeight = kFormFontHeight;
  platform::TRgba colour{0, 0, 0, 255};
  platform::TextAlignment alignment = platform::TextAlignment::Left;
  platform::WordWrap wrap = platform::WordWrap::Off;
  // Progress bars.
  int max = 100;
  int peakOffsetX = 0;
  // Image buttons.
  std::uint32_t framesCount = 1;
  std::uint32_t interval = 1000;
};

// The form's 29 controls in creation order.
std::span<const ControlLayout> FormControlLayouts();

// A label of the form: the caption with the font, colour and alignment it is drawn
// with, a cursor, a click handler, and an optional picture drawn under the text
// (the form's "<label>.Picture", for example the ribbon the Downloaded line sits
// on, so that it shows only with the text). Main thread.
class TFormLabel : public platform::TLabel {
 public:
  using ClickHandler = std::function<void()>;

  const platform::TextStyle& Style() const { return style_; }
  void SetStyle(platform::TextStyle style) {
    if (style == style_) return;
    style_ = std::move(style);
    Invalidate();
  }
  void SetFontFace(std::string face) {
    platform::TextStyle style = style_;
    style.face = std::move(face);
    SetStyle(std::move(style));
  }

  MouseCursor Cursor() const { return cursor_; }
  void SetCursor(MouseCursor cursor) { cursor_ = cursor; }
  bool Clickable() const { return static_cast<bool>(on_click_); }
  void SetOnClick(ClickHandler handler) { on_click_ = std::move(handler); }
  // Runs the click handler; exceptions pass to the caller.
  void Click() {
    if (on_click_) on_click_();
  }

  // Straight-alpha pixels drawn at the label's top-left, under its text; empty for
  // none.
  const platform::TBitmap& Picture() const { return picture_; }
  void SetPicture(platform::TBitmap picture) {
    picture_ = std::move(picture);
    Invalidate();
  }

 private:
  platform::TBitmap picture_{platform::TPixelFormat::pf32bit};
  platform::TextStyle style_;
  MouseCursor cursor_ = MouseCursor::Default;
  ClickHandler on_click_;
};
