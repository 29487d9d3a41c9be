#pragma once
// Checks that bytes are one complete PNG image that the launcher's own decoder
// (platform::TPngImage) accepts: the PNG signature, a header within the decoder's
// format and size limits, and image data that decodes to the end. Used by
// packsmith and the resource compiler. Any thread.

#include <cstdint>
#include <span>
#include <string>

namespace packsmith {

struct PngSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Returns the image's size. Throws platform::Exception naming `label` and the
// failed check: "not a PNG (...signature)", "PNG header rejected: <decoder's
// reason>" (also for a format or size the launcher refuses) or "PNG data does not
// decode: <decoder's reason>".
PngSize CheckPng(std::span<const std::uint8_t> bytes, const std::string& label);

}  // namespace packsmith
