#include "Tests/support/PackBuilder.h"

namespace testing_support {
namespace {

// An 8-bit image of `color_type` (RGB or RGBA) with every pixel `colour`; RGB
// images take the colour without its alpha.
platform::TPngImage FilledImage(platform::TPngColorType color_type, std::uint32_t width, std::uint32_t height,
                                platform::TRgba colour) {
  auto image = platform::TPngImage::Create(color_type, 8, width, height);
  const std::uint8_t samples[] = {colour.r, colour.g, colour.b, colour.a};
  const auto channels = static_cast<std::size_t>(image.Channels());
  auto pixels = image.Pixels();
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = samples[i % channels];
  return image;
}

}  // namespace

platform::TPngImage SolidImage(std::uint32_t width, std::uint32_t height, platform::TRgba colour) {
  return FilledImage(platform::TPngColorType::RGBA, width, height, colour);
}

platform::TPngImage SolidRgbImage(std::uint32_t width, std::uint32_t height, platform::TRgba colour) {
  return FilledImage(platform::TPngColorType::RGB, width, height, colour);
}

}  // namespace testing_support
