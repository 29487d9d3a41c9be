#pragma once
// TBitmap: an RGBA8 drawing surface.
//
// The pixel format is a note on how the surface is used: pf24bit surfaces are
// opaque (every pixel's alpha is 255, whatever is drawn or copied onto them), as
// the progress bar's composition buffer; pf32bit surfaces keep per-pixel alpha, as
// a control's surface that a window composes over its backdrop. Main thread.

#include <cstdint>
#include <span>
#include <vector>

#include "Framework/Graphics/Geometry.h"

namespace platform {

enum class TPixelFormat { pf24bit, pf32bit };

class TBitmap {
 public:
  explicit TBitmap(TPixelFormat format = TPixelFormat::pf32bit) : format_(format) {}

  TPixelFormat PixelFormat() const { return format_; }
  // Changes the format; switching to pf24bit makes every pixel opaque.
  void SetPixelFormat(TPixelFormat format);

  int Width() const { return width_; }
  int Height() const { return height_; }
  TRect Bounds() const { return TRect{0, 0, width_, height_}; }

  // Sets the size and clears every pixel: opaque black for pf24bit, transparent
  // black for pf32bit. Negative sides count as 0.
  void SetSize(int width, int height);

  // Pixel access; x and y must lie inside the surface.
  TRgba Pixel(int x, int y) const { return pixels_[Index(x, y)]; }
  // Stores `colour`; on a pf24bit surface its alpha becomes 255.
  void SetPixel(int x, int y, TRgba colour);

  std::span<TRgba> Row(int y) { return std::span<TRgba>(pixels_).subspan(Index(0, y), static_cast<std::size_t>(width_)); }
  std::span<const TRgba> Row(int y) const {
    return std::span<const TRgba>(pixels_).subspan(Index(0, y), static_cast<std::size_t>(width_));
  }
  std::span<const TRgba> Pixels() const { return pixels_; }

 private:
  std::size_t Index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
  }

  TPixelFormat format_;
  int width_ = 0;
  int height_ = 0;
  std::vector<TRgba> pixels_;
};

}  // namespace platform
