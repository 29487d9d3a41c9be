#pragma once
// The window shell's pixel work as pure functions, so that it is tested without a
// window: the premultiplied backdrop, the region and hit masks, and the taskbar
// pictures. Any thread; nothing here throws.

#include <cstdint>

#include "Framework/Graphics/Bitmap.h"
#include "Framework/Graphics/Geometry.h"
#include "Framework/Graphics/PngImage.h"

// round(c * a / 255) with halves away from zero, as MulDiv(c, a, 255).
std::uint8_t PremultipliedChannel(std::uint8_t c, std::uint8_t a);
// `image` as premultiplied pixels (colour times alpha, alpha kept), its size.
platform::TBitmap PremultipliedBitmap(const platform::TPngImage& image);

// Masks are pf32bit bitmaps: alpha 255 inside, 0 outside; colour white inside.
// Adds `rect` (clipped to the mask) to the mask.
void AddToMask(platform::TBitmap& mask, const platform::TRect& rect);
// Takes out of the mask every pixel of `picture` drawn at `bounds`' top-left whose
// alpha is 0, within `bounds` only (parts of a larger picture are ignored).
void CutTransparentPixels(platform::TBitmap& mask, const platform::TRect& bounds, const platform::TPngImage& picture);
// Takes out every pixel whose colour in `frame` is pure white (the window's
// transparent colour).
void CutColour(platform::TBitmap& mask, const platform::TBitmap& frame, platform::TRgba colour);

// Draws `source` with its alpha over `target` with its top-left corner at (left, top).
void DrawOver(platform::TBitmap& target, const platform::TBitmap& source, int left, int top);

// The size a W x H picture takes in a thumbnail of at most max_width x max_height:
// unchanged when it fits; else w' = W * maxH / H and h' = H * maxW / W (integer
// division): maxW x h' when w' > maxW, otherwise w' x maxH.
struct TSize {
  int width = 0;
  int height = 0;
  bool operator==(const TSize&) const = default;
};
TSize ThumbnailSize(int width, int height, int max_width, int max_height);

// The taskbar picture: the window's pixels with, as alpha, the alpha of the
// background image at the same place (0 beyond the image).
platform::TBitmap IconicBitmap(const platform::TBitmap& window_pixels, const platform::TPngImage& background);
// `bitmap` scaled (nearest neighbour) to ThumbnailSize of the maxima.
platform::TBitmap ScaledThumbnail(const platform::TBitmap& bitmap, int max_width, int max_height);
