#include "Tools/packsmith/PngCheck.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "Platform/Exception.h"
#include "Platform/Graphics/PngImage.h"

namespace packsmith {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The decoder's failures that concern the header: reading the IHDR chunk, or a
// colour type, bit depth or size that the launcher refuses. Every other failure
// lies in the image data (pixels, palette, transparency).
bool IsHeaderFailure(std::string_view message) {
  constexpr std::string_view kHeaderSteps[] = {"PNG decoder: input:", "PNG decoder: header:", "PNG format:",
                                               "PNG size:"};
  return std::any_of(std::begin(kHeaderSteps), std::end(kHeaderSteps),
                     [message](std::string_view step) { return message.starts_with(step); });
}

}  // namespace

PngSize CheckPng(std::span<const std::uint8_t> bytes, const std::string& label) {
  if (bytes.size() < kSignature.size() || !std::equal(kSignature.begin(), kSignature.end(), bytes.begin())) {
    throw platform::Exception(label + ": not a PNG (the file does not start with the PNG signature)");
  }
  // Decode the whole image once, exactly as the launcher will: a truncated or
  // corrupt file would otherwise only fail inside the launcher, when the window
  // asks for it.
  platform::TPngImage image;
  try {
    image.LoadFromBytes(bytes);
  } catch (const platform::Exception& error) {
    const std::string_view reason = error.what();
    const char* failed_check = IsHeaderFailure(reason) ? ": PNG header rejected: " : ": PNG data does not decode: ";
    throw platform::Exception(label + failed_check + std::string(reason));
  }
  return PngSize{image.Width(), image.Height()};
}

}  // namespace packsmith
