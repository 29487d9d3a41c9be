#pragma once
// Canvas operations on a TBitmap: the software composition every control uses.
//
// Every operation clips to the target surface and to its source; nothing outside
// either is read or written. Where a destination rectangle differs in size from its
// source, pixels are scaled by nearest neighbour (target pixel i takes source pixel
// floor(i * source size / destination size)), which keeps skin art crisp and makes
// results exact to test. Empty or inverted rectangles draw nothing. Main thread;
// nothing here throws.

#include "Framework/Graphics/Bitmap.h"
#include "Framework/Graphics/Geometry.h"
#include "Framework/Graphics/PngImage.h"

namespace platform {

// Draws the whole `image` with its alpha (straight alpha, "source over") into
// `destination`, scaled when the rectangle differs from the image's size.
void DrawImage(TBitmap& target, const TRect& destination, const TPngImage& image);

// Copies the pixels of `source_rect` of `image` into `destination` unblended: the
// target pixels take the source's colour and alpha (alpha 255 on a pf24bit
// surface). A destination of another size stretches the source. Parts of
// `source_rect` outside the image are left undrawn.
void CopyRect(TBitmap& target, const TRect& destination, const TPngImage& image, const TRect& source_rect);
void CopyRect(TBitmap& target, const TRect& destination, const TBitmap& source, const TRect& source_rect);

// Sets every pixel of `rect` to `colour` (unblended).
void FillRect(TBitmap& target, const TRect& rect, TRgba colour);

// `source` drawn over `target` with straight alpha; the result is opaque when
// `target` is.
TRgba BlendOver(TRgba target, TRgba source);

}  // namespace platform
