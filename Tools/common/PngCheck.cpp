/*
 * Decodes a PNG in full to prove it usable, and puts its size and format into words for messages.
 * CheckPng runs the same decode and keeps only the dimensions, so both entry points refuse the
 * same inputs.
 */
#include "Tools/common/PngCheck.h"

#include <algorithm>
#include <array>

#include "Framework/Exception.h"

namespace packsmith {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The final return covers a value outside the listed cases.
const char* ColorTypeName(platform::TPngColorType type) {
  switch (type) {
    case platform::TPngColorType::Grey: return "grey";
    case platform::TPngColorType::RGB: return "RGB";
    case platform::TPngColorType::Palette: return "palette";
    case platform::TPngColorType::GreyAlpha: return "grey with alpha";
    case platform::TPngColorType::RGBA: return "RGBA";
  }
  return "unknown";
}

}  // namespace

platform::TPngImage DecodePng(std::span<const std::uint8_t> bytes, const std::string& label) {
  if (bytes.size() < kSignature.size() || !std::equal(kSignature.begin(), kSignature.end(), bytes.begin())) {
    throw platform::Exception(label + ": not a PNG (the file does not start with the PNG signature)");
  }
  // Decode the whole image once, exactly as the launcher will: a truncated or
  // corrupt file would otherwise only fail inside the launcher, when the window
  // asks for it.
  platform::TPngImage image;
  // Only the decoder's own error is reworded with the label; any other exception passes through
  // unchanged.
  try {
    image.LoadFromBytes(bytes);
  } catch (const platform::PngError& error) {
    throw platform::Exception(label + ": " + error.Reason());
  }
  return image;
}

PngSize CheckPng(std::span<const std::uint8_t> bytes, const std::string& label) {
  const platform::TPngImage image = DecodePng(bytes, label);
  return PngSize{image.Width(), image.Height()};
}

std::string DescribePng(const platform::TPngImage& image) {
  std::string text = std::to_string(image.Width()) + " x " + std::to_string(image.Height()) + ", " +
                     std::to_string(image.BitDepth()) + "-bit " + ColorTypeName(image.ColorType());
  // The colour type "palette" does not tell whether entries carry alpha, so this is added, as in
  // "16 x 16, 4-bit palette with transparency".
  if (image.ColorType() == platform::TPngColorType::Palette && !image.PaletteAlpha().empty()) {
    text += " with transparency";
  }
  return text;
}

}  // namespace packsmith
