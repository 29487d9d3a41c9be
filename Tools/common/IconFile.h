#pragma once
// Windows icon files (.ico) whose images are PNG files stored as they are, as
// Windows reads them since Vista. The Windows launcher's icon is made from the
// default skin's icon picture with this at build time. Pure; any thread.

#include <cstdint>
#include <vector>

namespace rescomp {

// One image of an icon: its size in pixels and its PNG file's bytes.
struct IconImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> png;
};

// The largest side an icon image may have: the directory stores 256 as 0.
inline constexpr std::uint32_t kLargestIconSide = 256;

// The bytes of an .ico file holding `images` in the order given: the 6-byte
// header (reserved 0, type 1, count), one 16-byte directory entry per image
// (width and height with 256 written as 0, 32 bits per pixel, the PNG's size and
// offset), then each PNG unchanged.
// Throws platform::Exception when `images` is empty or holds more than 65535
// images, or when an image is empty or wider or higher than 256 pixels (the
// message names the image by its position and gives its size).
std::vector<std::uint8_t> BuildIconFile(const std::vector<IconImage>& images);

}  // namespace rescomp
