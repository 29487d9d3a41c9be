#pragma once
// Resampling a picture to another size, for icons: the launcher's icon is drawn by
// the studio at one size and shown by the system at several (16, 32, 48, 256
// pixels). Pure; any thread.

#include "Framework/Graphics/Bitmap.h"

namespace platform {

// `source` (colour bytes straight, the fourth byte alpha) at `width` x `height`:
// each new pixel is the area-weighted average of the source pixels it covers,
// weighted by their alpha, so that transparent pixels lend no colour to the edge.
// Growing repeats pixels. The result is pf32bit and straight. An empty source or a
// side below 1 gives an empty bitmap.
TBitmap Resample(const TBitmap& source, int width, int height);

}  // namespace platform
