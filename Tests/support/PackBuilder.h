#pragma once
// Small PNG images of known pixels for test fixtures; image packs are built from
// them with the launcher's own writer (Skin/PngPackFormat.h).

#include <cstdint>
#include <vector>

#include "Framework/Graphics/PngImage.h"

namespace testing_support {

// An 8-bit RGBA image of one colour.
platform::TPngImage SolidImage(std::uint32_t width, std::uint32_t height, platform::TRgba colour);

// An 8-bit RGB image (no alpha) of one colour.
platform::TPngImage SolidRgbImage(std::uint32_t width, std::uint32_t height, platform::TRgba colour);

}  // namespace testing_support
