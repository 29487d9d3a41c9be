#include "Tools/packsmith/PngCheck.h"

#include <algorithm>
#include <array>

#include "Platform/Exception.h"
#include "Platform/Graphics/PngImage.h"

namespace packsmith {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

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
  } catch (const platform::PngError& error) {
    const char* failed_check =
        error.Failure() == platform::TPngFailure::Header ? ": PNG header rejected: " : ": PNG data does not decode: ";
    throw platform::Exception(label + failed_check + error.what());
  }
  return PngSize{image.Width(), image.Height()};
}

}  // namespace packsmith
