#pragma once
// The backdrop without a compositor: an X window is either there or not at each
// pixel, so the soft edges of the art cannot be blended with the desktop. Shown as
// they are, premultiplied edge pixels turn into a black rim. Instead the window
// keeps the pixels whose alpha is at least half (the art's own outline, with hard
// edges) and shows them in their straight colour. Pure; any thread.

#include <cstdint>

#include "Framework/Graphics/Bitmap.h"

namespace platform::sdl {

// The smallest alpha a pixel needs to stay in the window without a compositor.
inline constexpr std::uint8_t kOutlineAlpha = 128;

// `premultiplied` as the shaped window shows it: alpha 255 and the straight colour
// (colour * 255 / alpha, rounded, at most 255) where alpha >= kOutlineAlpha, alpha 0
// and black elsewhere.
TBitmap HardOutline(const TBitmap& premultiplied);

}  // namespace platform::sdl
