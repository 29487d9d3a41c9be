/*
 * Composes the bar in an off-screen buffer and copies the finished picture to the control in one
 * step. Setters store a value or image and call Paint, which rebuilds the picture from the fields.
 * Paint gets a pixel length from FillLength, and FillRect and PeakRect place it along the chosen
 * direction. Background, bar, peak and decoration are drawn in that order, later ones on top.
 */
#include "Units/ALProgressBar.h"

#include "Platform/Graphics/Canvas.h"

using platform::TRect;

TALProgressBar::TALProgressBar() { SetBounds(0, 0, 200, 20); }

void TALProgressBar::SetPosition(std::int64_t value) {
  position_ = value;
  Paint();
}

void TALProgressBar::SetMin(std::int64_t value) {
  min_ = value;
  Paint();
}

// Changing Min, Max and Position in turn paints the states in between; while Max is not above Min,
// no bar or peak is drawn.
void TALProgressBar::SetMax(std::int64_t value) {
  max_ = value;
  Paint();
}

void TALProgressBar::SetProgressDirection(TProgressDirection value) {
  direction_ = value;
  Paint();
}

void TALProgressBar::SetPeakX(std::int32_t value) {
  peak_offset_x_ = value;
  Paint();
}

void TALProgressBar::SetPeakY(std::int32_t value) {
  peak_offset_y_ = value;
  Paint();
}

void TALProgressBar::SetDecorX(std::int32_t value) {
  decoration_offset_x_ = value;
  Paint();
}

void TALProgressBar::SetDecorY(std::int32_t value) {
  decoration_offset_y_ = value;
  Paint();
}

// The background sets the control's size. SetBounds must precede Paint, which sizes the buffer and
// the fill from Width and Height.
void TALProgressBar::SetBackground(const platform::TPngImage& image) {
  background_ = image;
  background_.DropAlpha();
  SetBounds(Left(), Top(), static_cast<int>(background_.Width()), static_cast<int>(background_.Height()));
  Paint();
}

void TALProgressBar::SetBar(const platform::TPngImage& image) {
  bar_ = image;
  bar_.DropAlpha();
  Paint();
}

void TALProgressBar::SetPeak(const platform::TPngImage& image) {
  peak_ = image;
  Paint();
}

void TALProgressBar::SetDecoration(const platform::TPngImage& image) {
  decoration_ = image;
  Paint();
}

// With range 0 to 100 and size 200, position 30 gives 6000 / 100 = 60; position 150 gives 300, cut
// to 200.
std::int64_t TALProgressBar::FillLength(std::int64_t size) const {
  if (!(position_ > min_ && max_ > min_) || size <= 0) return 0;
  // Exact in 128 bits: the differences and the product cannot overflow, so extreme
  // values still give a fill between 0 and size. Both operands are positive, so
  // the division truncates toward zero.
  const __int128 numerator = (static_cast<__int128>(position_) - min_) * size;
  const __int128 denominator = static_cast<__int128>(max_) - min_;
  const __int128 fill = numerator / denominator;
  return fill > size ? size : static_cast<std::int64_t>(fill);
}

// The fill is anchored where progress starts: width 200 and fill 60 cover x 0 to 60 left to right,
// but 140 to 200 right to left.
TRect TALProgressBar::FillRect(std::int64_t fill) const {
  const std::int64_t w = Width();
  const std::int64_t h = Height();
  switch (direction_) {
    case TProgressDirection::pdLeftToRight: return TRect{0, 0, fill, h};
    case TProgressDirection::pdRightToLeft: return TRect{w - fill, 0, w, h};
    case TProgressDirection::pdTopToBottom: return TRect{0, 0, w, fill};
    case TProgressDirection::pdBottomToTop: break;
  }
  return TRect{0, h - fill, w, h};
}

// Centres the peak on the fill's moving edge, then adds the offsets: left to right, fill 60, peak
// width 16 and offset 0 span x 52 to 68.
TRect TALProgressBar::PeakRect(std::int64_t fill) const {
  const std::int64_t w = Width();
  const std::int64_t h = Height();
  const std::int64_t pw = peak_.Width();
  const std::int64_t ph = peak_.Height();
  const std::int64_t ox = peak_offset_x_;
  const std::int64_t oy = peak_offset_y_;
  // C++ integer division truncates toward zero, as the layout needs for sizes
  // larger than the control.
  switch (direction_) {
    case TProgressDirection::pdLeftToRight:
      return TRect{fill - pw / 2 + ox, (h - ph) / 2 + oy, fill + pw / 2 + ox, (h + ph) / 2 + oy};
    case TProgressDirection::pdRightToLeft:
      return TRect{w - fill - pw / 2 + ox, (h - ph) / 2 + oy, w - fill + pw / 2 + ox, (h + ph) / 2 + oy};
    case TProgressDirection::pdTopToBottom:
      return TRect{(w - pw) / 2 + ox, fill - ph / 2 + oy, (w + pw) / 2 + ox, fill + ph / 2 + oy};
    case TProgressDirection::pdBottomToTop: break;
  }
  return TRect{(w - pw) / 2 + ox, h - fill - ph / 2 + oy, (w + pw) / 2 + ox, h - fill + ph / 2 + oy};
}

void TALProgressBar::Paint() {
  const int w = Width();
  const int h = Height();
  buffer_.SetSize(w, h);
  platform::DrawImage(buffer_, TRect{0, 0, background_.Width(), background_.Height()}, background_);

  // Tested here as well as in FillLength because a zero fill can still carry a peak: position 1 of
  // 1000 on 200 pixels gives 0.
  if (position_ > min_ && max_ > min_) {
    const bool horizontal = direction_ == TProgressDirection::pdLeftToRight ||
                            direction_ == TProgressDirection::pdRightToLeft;
    const std::int64_t fill = FillLength(horizontal ? w : h);
    const TRect fill_rect = FillRect(fill);
    // Source and target share one rectangle, so progress uncovers the bar image instead of
    // stretching it.
    platform::CopyRect(buffer_, fill_rect, bar_, fill_rect);
    // A full bar shows no Peak.
    if (!peak_.Empty() && position_ < max_) platform::DrawImage(buffer_, PeakRect(fill), peak_);
  }

  // Drawn even when there is no progress.
  if (!decoration_.Empty()) {
    const std::int64_t x = decoration_offset_x_;
    const std::int64_t y = decoration_offset_y_;
    platform::DrawImage(buffer_, TRect{x, y, x + decoration_.Width(), y + decoration_.Height()}, decoration_);
  }

  platform::CopyRect(PrepareCanvas(), TRect{0, 0, w, h}, buffer_, buffer_.Bounds());
  Invalidate();
}
