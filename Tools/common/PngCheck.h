#pragma once
// Checks that bytes are one complete PNG image that the launcher's own decoder
// (platform::TPngImage) accepts: the PNG signature, a header within the decoder's
// format and size limits, and image data that decodes to the end. Used by
// packsmith and the resource compiler. Any thread.

#include <cstdint>
#include <span>
#include <string>

#include "Framework/Graphics/PngImage.h"

namespace packsmith {

struct PngSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Decodes `bytes` exactly as the launcher will. Throws platform::Exception with one
// line: `label`, then what is wrong in a maker's words ("5.png: the file does not
// start with the PNG signature", "5.png: the file ends before its last chunk",
// "5.png: the image is 16384 x 16384 pixels; the launcher takes at most ...").
platform::TPngImage DecodePng(std::span<const std::uint8_t> bytes, const std::string& label);

// DecodePng, returning only the image's size.
PngSize CheckPng(std::span<const std::uint8_t> bytes, const std::string& label);

// "330 x 2736, 8-bit RGBA": size and format, for messages.
std::string DescribePng(const platform::TPngImage& image);

}  // namespace packsmith
