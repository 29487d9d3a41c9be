#pragma once
// TALProgressBar: the launcher's progress bar, drawn from skin images.
//
// Background is drawn at its natural size, the filled part is uncovered from Bar
// (same place, never stretched), Peak marks the fill edge and Decoration lies over
// everything. Each paint composes the whole control in an opaque off-screen buffer
// and copies it to the control's surface in one step.
//
// Every setter stores its value without clamping or comparing and asks for a
// paint, even when the value did not change; the paint runs once when the surface
// is next read (the window's next frame), with the values then current, so that
// the thousands of check calls served between two frames cost one paint.
// Position may lie outside Min..Max and Max may be at or below Min; Paint copes
// with all of these. Main thread only; the update engine changes Position and Max
// inside its synchronous calls. Nothing here throws.

#include <cstdint>

#include "Framework/Controls/GraphicControl.h"
#include "Framework/Graphics/Bitmap.h"
#include "Framework/Graphics/Geometry.h"
#include "Framework/Graphics/PngImage.h"

enum class TProgressDirection { pdLeftToRight = 0, pdRightToLeft = 1, pdBottomToTop = 2, pdTopToBottom = 3 };

class TALProgressBar : public platform::TGraphicControl {
 public:
  // Four empty images, Min 0, Max 100, Position 0, left to right, 200 x 20 pixels.
  TALProgressBar();

  std::int64_t Position() const { return position_; }
  std::int64_t Min() const { return min_; }
  std::int64_t Max() const { return max_; }
  TProgressDirection Direction() const { return direction_; }
  std::int32_t PeakOffsetX() const { return peak_offset_x_; }
  std::int32_t PeakOffsetY() const { return peak_offset_y_; }
  std::int32_t DecorationOffsetX() const { return decoration_offset_x_; }
  std::int32_t DecorationOffsetY() const { return decoration_offset_y_; }

  // The control's own image objects (not copies). A stored form loads its images
  // through these, without the setters' alpha drop and resize.
  platform::TPngImage& Background() { return background_; }
  platform::TPngImage& Bar() { return bar_; }
  platform::TPngImage& Peak() { return peak_; }
  platform::TPngImage& Decoration() { return decoration_; }

  void SetPosition(std::int64_t value);
  void SetMin(std::int64_t value);
  void SetMax(std::int64_t value);
  void SetProgressDirection(TProgressDirection value);
  void SetPeakX(std::int32_t value);
  void SetPeakY(std::int32_t value);
  void SetDecorX(std::int32_t value);
  void SetDecorY(std::int32_t value);
  // Copies `image`, drops its alpha (colours kept, no blending), takes its width
  // and height as the control's size, asks for a paint.
  void SetBackground(const platform::TPngImage& image);
  // Copies `image`, drops its alpha, asks for a paint.
  void SetBar(const platform::TPngImage& image);
  // Copy `image` with its alpha, ask for a paint.
  void SetPeak(const platform::TPngImage& image);
  void SetDecoration(const platform::TPngImage& image);

  // Composes Background, the Bar's fill rectangle, Peak and Decoration in the
  // buffer and copies it to the control's surface.
  void Paint() override;

  // The fill length along the bar's axis for `size` pixels: (Position - Min) x size
  // div (Max - Min), at most `size`; 0 unless Position > Min and Max > Min.
  std::int64_t FillLength(std::int64_t size) const;
  // The rectangle of the Bar uncovered for `fill`, in control coordinates.
  platform::TRect FillRect(std::int64_t fill) const;
  // The rectangle Peak is drawn into for `fill` (odd Peak sizes one pixel smaller
  // along the fill axis).
  platform::TRect PeakRect(std::int64_t fill) const;

 private:
  platform::TPngImage bar_;
  platform::TPngImage background_;
  platform::TPngImage peak_;
  platform::TPngImage decoration_;
  platform::TBitmap buffer_{platform::TPixelFormat::pf24bit};
  std::int32_t peak_offset_x_ = 0;
  std::int32_t peak_offset_y_ = 0;
  std::int32_t decoration_offset_x_ = 0;
  std::int32_t decoration_offset_y_ = 0;
  std::int64_t position_ = 0;
  std::int64_t min_ = 0;
  std::int64_t max_ = 100;
  TProgressDirection direction_ = TProgressDirection::pdLeftToRight;
};
