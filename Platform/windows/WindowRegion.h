#pragma once
// A window region from a shape mask: the pixels whose alpha is not 0, as the
// runs of each row (one rectangle per run) joined with CombineRgn. Main thread.

#include <windows.h>

#include "Framework/Graphics/Bitmap.h"

namespace platform::win32 {

// The region of `mask`'s pixels with alpha above 0, in the mask's coordinates; null
// when GDI refuses a region. The caller owns it (SetWindowRgn takes it over).
HRGN RegionOfMask(const TBitmap& mask);

}  // namespace platform::win32
