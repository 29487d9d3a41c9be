/*
 * Turns a premultiplied picture into one with only fully opaque and fully transparent pixels, row
 * by row into a new bitmap of the same size.
 */
#include "Platform/sdl/BackdropOutline.h"

#include <algorithm>

namespace platform::sdl {

namespace {

// Needs a nonzero alpha, which the kOutlineAlpha test in HardOutline ensures. Adding alpha / 2
// rounds: colour 64 at alpha 128 gives 16384 / 128 = 128.
std::uint8_t Straight(std::uint8_t colour, std::uint8_t alpha) {
  return static_cast<std::uint8_t>(std::min(255u, (colour * 255u + alpha / 2u) / alpha));
}

}  // namespace

TBitmap HardOutline(const TBitmap& premultiplied) {
  TBitmap outline(TPixelFormat::pf32bit);
  outline.SetSize(premultiplied.Width(), premultiplied.Height());
  for (int y = 0; y < premultiplied.Height(); ++y) {
    const auto source = premultiplied.Row(y);
    auto target = outline.Row(y);
    for (std::size_t x = 0; x < source.size(); ++x) {
      const TRgba p = source[x];
      target[x] = p.a < kOutlineAlpha ? TRgba{0, 0, 0, 0}
                                      : TRgba{Straight(p.r, p.a), Straight(p.g, p.a), Straight(p.b, p.a), 255};
    }
  }
  return outline;
}

}  // namespace platform::sdl
