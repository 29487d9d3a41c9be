/*
 * Builds an icon file in memory in two passes over the images. The first checks each image and
 * adds up the file's exact size; the second writes the directory, and the PNG bytes follow in the
 * same order. Nothing is written until all checks have passed, which is what makes the narrowing
 * casts of the second pass sound.
 */
#include "Tools/common/IconFile.h"

#include <limits>
#include <string>

#include "Framework/Exception.h"

namespace rescomp {
namespace {

constexpr std::size_t kHeaderSize = 6;
constexpr std::size_t kEntrySize = 16;

// Low byte first, whatever the byte order of the machine; the 32-bit form relies on this by
// writing its low half first.
void PutLittleEndian16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xff));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xff));
}

void PutLittleEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  PutLittleEndian16(out, value & 0xffff);
  PutLittleEndian16(out, value >> 16);
}

// A side of 256 is written as 0 in the directory's one byte.
std::uint8_t SideByte(std::uint32_t side) { return static_cast<std::uint8_t>(side == kLargestIconSide ? 0 : side); }

}  // namespace

std::vector<std::uint8_t> BuildIconFile(const std::vector<IconImage>& images) {
  if (images.empty()) throw platform::Exception("an icon needs at least one image");
  // The directory stores the count in 16 bits.
  if (images.size() > std::numeric_limits<std::uint16_t>::max()) {
    throw platform::Exception("an icon holds at most 65535 images, not " + std::to_string(images.size()));
  }
  std::size_t offset = kHeaderSize + kEntrySize * images.size();
  for (std::size_t i = 0; i < images.size(); ++i) {
    const IconImage& image = images[i];
    const std::string size = std::to_string(image.width) + " x " + std::to_string(image.height);
    // A side of 0 must be refused because the directory would show it as 256, and 257 because its
    // one byte would hold 1.
    if (image.width == 0 || image.height == 0 || image.width > kLargestIconSide || image.height > kLargestIconSide) {
      throw platform::Exception("icon image " + std::to_string(i + 1) + " is " + size +
                                " pixels; an icon image is 1 to 256 pixels a side");
    }
    if (image.png.empty()) throw platform::Exception("icon image " + std::to_string(i + 1) + " has no PNG data");
    offset += image.png.size();
    // Tested after each image, so that the sizes and offsets cast to 32 bits below cannot be cut
    // short.
    if (offset > std::numeric_limits<std::uint32_t>::max()) throw platform::Exception("the icon's images exceed 4 GiB");
  }

  std::vector<std::uint8_t> out;
  out.reserve(offset);
  PutLittleEndian16(out, 0);  // reserved
  PutLittleEndian16(out, 1);  // type: icon
  PutLittleEndian16(out, static_cast<std::uint32_t>(images.size()));
  // The first PNG starts right behind the directory. Two images of 100 and 50 bytes start at 6 + 2
  // * 16 = 38 and at 138, and the file ends at 188, the size reserved above.
  std::uint32_t data_offset = static_cast<std::uint32_t>(kHeaderSize + kEntrySize * images.size());
  for (const IconImage& image : images) {
    out.push_back(SideByte(image.width));
    out.push_back(SideByte(image.height));
    out.push_back(0);  // colours in a palette: none
    out.push_back(0);  // reserved
    PutLittleEndian16(out, 1);   // colour planes
    PutLittleEndian16(out, 32);  // bits per pixel
    PutLittleEndian32(out, static_cast<std::uint32_t>(image.png.size()));
    PutLittleEndian32(out, data_offset);
    data_offset += static_cast<std::uint32_t>(image.png.size());
  }
  for (const IconImage& image : images) out.insert(out.end(), image.png.begin(), image.png.end());
  return out;
}

}  // namespace rescomp
