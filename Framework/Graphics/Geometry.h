#pragma once
// Rectangles and colours of the software canvas.
//
// A rectangle is (Left, Top, Right, Bottom) with Right and Bottom exclusive, as the
// skin components compute them. Coordinates are 64-bit so that offsets added to a
// control's size can never overflow; drawing clips them to the target.

#include <algorithm>
#include <cstdint>

namespace platform {

struct TRect {
  std::int64_t Left = 0;
  std::int64_t Top = 0;
  std::int64_t Right = 0;
  std::int64_t Bottom = 0;

  std::int64_t Width() const { return Right - Left; }
  std::int64_t Height() const { return Bottom - Top; }
  // True when the rectangle covers no pixel (also for inverted rectangles).
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  bool operator==(const TRect&) const = default;
};

// The overlap of two rectangles; empty (IsEmpty) when they do not meet.
inline TRect Intersect(const TRect& a, const TRect& b) {
  return TRect{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
               std::min(a.Bottom, b.Bottom)};
}

// One pixel: 8-bit red, green, blue and straight (not premultiplied) alpha.
struct TRgba {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;
  bool operator==(const TRgba&) const = default;
};

}  // namespace platform
