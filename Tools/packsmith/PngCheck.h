#pragma once
// Checks that bytes are one complete PNG image, as the launcher's decoder will
// need them: the PNG signature, a header libspng accepts, and image data that
// decodes to the end. Used by packsmith and the resource compiler. Any thread.

#include <cstdint>
#include <span>
#include <string>

namespace packsmith {

struct PngSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Returns the image's size. Throws platform::Exception naming `label` and the
// failed check ("not a PNG (signature)", "PNG header rejected: ...", "PNG data
// does not decode: ...").
PngSize CheckPng(std::span<const std::uint8_t> bytes, const std::string& label);

}  // namespace packsmith
