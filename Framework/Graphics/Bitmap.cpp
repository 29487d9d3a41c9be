#include "Framework/Graphics/Bitmap.h"

#include <algorithm>

namespace platform {

void TBitmap::SetPixelFormat(TPixelFormat format) {
  format_ = format;
  if (format_ == TPixelFormat::pf24bit)
    for (TRgba& pixel : pixels_) pixel.a = 255;
}

void TBitmap::SetSize(int width, int height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  const std::uint8_t alpha = format_ == TPixelFormat::pf24bit ? 255 : 0;
  pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), TRgba{0, 0, 0, alpha});
}

void TBitmap::SetPixel(int x, int y, TRgba colour) {
  if (format_ == TPixelFormat::pf24bit) colour.a = 255;
  pixels_[Index(x, y)] = colour;
}

}  // namespace platform
