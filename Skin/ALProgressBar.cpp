#include "Skin/ALProgressBar.h"

#include "Framework/Graphics/Canvas.h"

using platform::TRect;

namespace {

// floor(a * b / c) for a < c, exact without a 128-bit type: the product is formed
// in two 64-bit halves and divided by restoring long division. The quotient is
// below b, so it fits. c must not be 0.
std::uint64_t MultiplyDivide(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  const std::uint64_t mask = 0xFFFFFFFFu;
  const std::uint64_t a_lo = a & mask, a_hi = a >> 32, b_lo = b & mask, b_hi = b >> 32;
  const std::uint64_t low_low = a_lo * b_lo;
  const std::uint64_t high_low = a_hi * b_lo;
  const std::uint64_t low_high = a_lo * b_hi;
  const std::uint64_t middle = (low_low >> 32) + (high_low & mask) + (low_high & mask);
  const std::uint64_t product_low = (middle << 32) | (low_low & mask);
  const std::uint64_t product_high = a_hi * b_hi + (high_low >> 32) + (low_high >> 32) + (middle >> 32);
  // product_high < c because a < c, so each step keeps the remainder below c.
  std::uint64_t remainder = product_high;
  std::uint64_t quotient = 0;
  for (int bit = 63; bit >= 0; --bit) {
    const bool carry = (remainder >> 63) != 0;
    remainder = (remainder << 1) | ((product_low >> bit) & 1u);
    quotient <<= 1;
    if (carry || remainder >= c) {
      remainder -= c;
      quotient |= 1;
    }
  }
  return quotient;
}

}  // namespace

TALProgressBar::TALProgressBar() { SetBounds(0, 0, 200, 20); }

void TALProgressBar::SetPosition(std::int64_t value) {
  position_ = value;
  RequestPaint();
}

void TALProgressBar::SetMin(std::int64_t value) {
  min_ = value;
  RequestPaint();
}

void TALProgressBar::SetMax(std::int64_t value) {
  max_ = value;
  RequestPaint();
}

void TALProgressBar::SetProgressDirection(TProgressDirection value) {
  direction_ = value;
  RequestPaint();
}

void TALProgressBar::SetPeakX(std::int32_t value) {
  peak_offset_x_ = value;
  RequestPaint();
}

void TALProgressBar::SetPeakY(std::int32_t value) {
  peak_offset_y_ = value;
  RequestPaint();
}

void TALProgressBar::SetDecorX(std::int32_t value) {
  decoration_offset_x_ = value;
  RequestPaint();
}

void TALProgressBar::SetDecorY(std::int32_t value) {
  decoration_offset_y_ = value;
  RequestPaint();
}

void TALProgressBar::SetBackground(const platform::TPngImage& image) {
  background_ = image;
  background_.DropAlpha();
  SetBounds(Left(), Top(), static_cast<int>(background_.Width()), static_cast<int>(background_.Height()));
  RequestPaint();
}

void TALProgressBar::SetBar(const platform::TPngImage& image) {
  bar_ = image;
  bar_.DropAlpha();
  RequestPaint();
}

void TALProgressBar::SetPeak(const platform::TPngImage& image) {
  peak_ = image;
  RequestPaint();
}

void TALProgressBar::SetDecoration(const platform::TPngImage& image) {
  decoration_ = image;
  RequestPaint();
}

std::int64_t TALProgressBar::FillLength(std::int64_t size) const {
  if (!(position_ > min_ && max_ > min_) || size <= 0) return 0;
  // Both differences are positive and fit in 64 unsigned bits (two's complement
  // subtraction of int64 values that are ordered); a position at or past Max
  // fills the whole length, so the exact quotient below is always under `size`.
  const std::uint64_t done = static_cast<std::uint64_t>(position_) - static_cast<std::uint64_t>(min_);
  const std::uint64_t range = static_cast<std::uint64_t>(max_) - static_cast<std::uint64_t>(min_);
  if (done >= range) return size;
  return static_cast<std::int64_t>(MultiplyDivide(done, static_cast<std::uint64_t>(size), range));
}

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

  if (position_ > min_ && max_ > min_) {
    const bool horizontal = direction_ == TProgressDirection::pdLeftToRight ||
                            direction_ == TProgressDirection::pdRightToLeft;
    const std::int64_t fill = FillLength(horizontal ? w : h);
    const TRect fill_rect = FillRect(fill);
    platform::CopyRect(buffer_, fill_rect, bar_, fill_rect);
    // A full bar shows no Peak.
    if (!peak_.Empty() && position_ < max_) platform::DrawImage(buffer_, PeakRect(fill), peak_);
  }

  if (!decoration_.Empty()) {
    const std::int64_t x = decoration_offset_x_;
    const std::int64_t y = decoration_offset_y_;
    platform::DrawImage(buffer_, TRect{x, y, x + decoration_.Width(), y + decoration_.Height()}, decoration_);
  }

  platform::CopyRect(PrepareCanvas(), TRect{0, 0, w, h}, buffer_, buffer_.Bounds());
  Invalidate();
}
