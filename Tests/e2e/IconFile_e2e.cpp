// The Windows launcher's icon file: PNG images stored as they are behind the .ico
// header and directory, with the sizes and offsets Windows reads.
#include "Tools/common/IconFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Framework/Exception.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Folds the bytes in from the last to the first, so the byte at `at` ends lowest: 2C 01 00 00
// gives 0x12C, or 300. A `size` above 4 would shift bytes out of the result, and at() throws when
// a field runs past the end.
std::uint32_t LittleEndian(const Bytes& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | bytes.at(at + static_cast<std::size_t>(i));
  return value;
}

TEST(IconFileE2e, HeaderDirectoryAndImagesInOrder) {
  const Bytes large(300, 0xAB);
  const Bytes small(7, 0x11);
  // Unequal width and height in the second image let a swap of the two show up.
  const Bytes icon = rescomp::BuildIconFile({{256, 256, large}, {16, 32, small}});

  // 6 + 32 + 300 + 7 = 345 bytes. It must be an ASSERT, as the unchecked indexing and iterator
  // ranges below rely on this length.
  ASSERT_EQ(icon.size(), 6u + 2 * 16 + large.size() + small.size());
  EXPECT_EQ(LittleEndian(icon, 0, 2), 0u);  // reserved
  EXPECT_EQ(LittleEndian(icon, 2, 2), 1u);  // an icon, not a cursor
  EXPECT_EQ(LittleEndian(icon, 4, 2), 2u);  // two images

  struct Entry {
    std::uint8_t width_byte, height_byte;
    std::uint32_t size, offset;
  };
  // The first image starts after header and directory, 6 + 2 * 16 = 38, and the second 300 bytes
  // later, at 338.
  const Entry expected[] = {{0, 0, 300, 38}, {16, 32, 7, 338}};  // 256 is written as 0
  for (std::size_t i = 0; i < 2; ++i) {
    const std::size_t at = 6 + 16 * i;
    SCOPED_TRACE("entry " + std::to_string(i));
    EXPECT_EQ(icon[at], expected[i].width_byte);
    EXPECT_EQ(icon[at + 1], expected[i].height_byte);
    EXPECT_EQ(icon[at + 2], 0);                    // no palette
    EXPECT_EQ(LittleEndian(icon, at + 4, 2), 1u);  // planes
    // Bits per pixel.
    EXPECT_EQ(LittleEndian(icon, at + 6, 2), 32u);
    EXPECT_EQ(LittleEndian(icon, at + 8, 4), expected[i].size);
    EXPECT_EQ(LittleEndian(icon, at + 12, 4), expected[i].offset);
  }
  EXPECT_EQ(Bytes(icon.begin() + 38, icon.begin() + 338), large);
  EXPECT_EQ(Bytes(icon.begin() + 338, icon.end()), small);
}

TEST(IconFileE2e, RefusesWhatAnIconCannotHold) {
  const Bytes png(10, 1);
  struct Case {
    const char* what;
    std::vector<rescomp::IconImage> images;
    const char* message;
  };
  // Messages count images from 1, and a valid first image does not excuse a bad second one.
  const Case cases[] = {
      {"no image", {}, "an icon needs at least one image"},
      {"too wide", {{16, 16, png}, {257, 256, png}}, "icon image 2 is 257 x 256 pixels; an icon image is 1 to 256"},
      {"too high", {{1, 300, png}}, "icon image 1 is 1 x 300 pixels"},
      {"empty picture", {{0, 0, png}}, "icon image 1 is 0 x 0 pixels"},
      {"no PNG data", {{16, 16, {}}}, "icon image 1 has no PNG data"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    try {
      rescomp::BuildIconFile(test.images);
      // Reached only when nothing was thrown.
      ADD_FAILURE() << "accepted";
    } catch (const platform::Exception& error) {
      EXPECT_NE(std::string(error.what()).find(test.message), std::string::npos) << error.what();
    }
  }
}

}  // namespace
