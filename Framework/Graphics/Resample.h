#pragma once
// Smooth resampling of skin art for a scaled window: bilinear filtering, weighted
// by alpha so that the transparent pixels around the art never darken its edges.
// Main thread (pure functions on bitmaps; nothing here throws).

#include "Framework/Graphics/Bitmap.h"
#include "Framework/Graphics/Geometry.h"

namespace platform {

// Draws the whole `source` (straight alpha) scaled smoothly into `destination`
// over `target` ("source over"), touching only pixels inside `clip` and the target.
void DrawSmoothOver(TBitmap& target, const TRect& destination, const TBitmap& source, const TRect& clip);

// `premultiplied` (colour bytes already multiplied by alpha, as a layered
// window's) resized smoothly to width x height.
TBitmap ResizedPremultiplied(const TBitmap& premultiplied, int width, int height);

}  // namespace platform
