#pragma once
// What the launcher's window does with each image of its pack, by identifier, and
// the check that an image fits that use. packsmith and the resource compiler run
// it on every image they pack (packsmith's --no-check skips it). Any thread.
//
//   -1, -2, -3            window backgrounds: 1140 x 720 with an alpha channel
//                         (RGBA or grey with alpha); the window's soft edges are
//                         its alpha
//   L+50, L+51, L+52      Full check pictures: 19 x 17
//   L+54                  the Start button's animation: an 8-bit RGB or RGBA
//                         frame strip of 48 frames of 330 x 57, so 330 x 2736
//   L+53, L+55            the Start button's other pictures: 330 x 57 (shown
//                         whole) or a strip like L+54
// for the languages L = 0, 100, 200. Other identifiers are not asked for by the
// window; they pass with a note.

#include <cstdint>
#include <optional>
#include <string>

#include "Framework/Graphics/PngImage.h"

namespace packsmith {

inline constexpr std::uint32_t kBackgroundWidth = 1140, kBackgroundHeight = 720;
inline constexpr std::uint32_t kFullCheckWidth = 19, kFullCheckHeight = 17;
inline constexpr std::uint32_t kStartWidth = 330, kStartHeight = 57, kStartFrames = 48;

// What image `id` is to the window ("a window background", "the Start button's
// animation for language 100"), or nothing for an identifier it does not use.
std::optional<std::string> SkinImageRole(std::int32_t id);

// Checks `image` against the window's use of `id`. Returns nothing when it fits,
// or a note (for an identifier the window does not use). Throws platform::Exception
// with one line naming `label`, what the image is and what it must be.
std::optional<std::string> CheckSkinImage(std::int32_t id, const platform::TPngImage& image, const std::string& label);

}  // namespace packsmith
