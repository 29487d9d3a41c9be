#pragma once
// Pictures drawn at another size than they were made at. Two ways, for two jobs:
// - smooth (bilinear) scaling of skin art for a window at the display's scale,
//   weighted by alpha so that the transparent pixels around the art never darken
//   its edges;
// - area averaging for icons, which the system shows far smaller than the studio
//   drew them (a 256-pixel icon at 16 pixels), where bilinear sampling would skip
//   most of the picture.
// Pure functions on bitmaps; any thread; nothing here throws.

#include "Framework/Graphics/Bitmap.h"
#include "Framework/Graphics/Geometry.h"

namespace platform {

// Draws the whole `source` (straight alpha) scaled smoothly into `destination`
// over `target` ("source over"), touching only pixels inside `clip` and the target.
void DrawSmoothOver(TBitmap& target, const TRect& destination, const TBitmap& source, const TRect& clip);

// `premultiplied` (colour bytes already multiplied by alpha, as a layered
// window's) resized smoothly to width x height.
TBitmap ResizedPremultiplied(const TBitmap& premultiplied, int width, int height);

// `source` (colour bytes straight, the fourth byte alpha) at `width` x `height`:
// each new pixel is the area-weighted average of the source pixels it covers,
// weighted by their alpha, so that transparent pixels lend no colour to the edge.
// Growing repeats pixels. The result is pf32bit and straight. An empty source or a
// side below 1 gives an empty bitmap.
TBitmap Resample(const TBitmap& source, int width, int height);

}  // namespace platform
