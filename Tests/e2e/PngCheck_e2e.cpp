// packsmith's PNG check: it must refuse what the launcher's decoder refuses, and
// say which check failed, naming the file.
#include "Tools/packsmith/PngCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Exception.h"
#include "Tests/support/PackBuilder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes SolidPng(std::uint32_t width, std::uint32_t height) {
  return testing_support::SolidImage(width, height, platform::TRgba{9, 8, 7, 255}).SaveToBytes();
}

// CRC-32 of PNG chunks (ISO 3309), so that a header can be changed and still be
// a well-formed chunk.
std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// `png` with the IHDR width set to `width` and the chunk's CRC made right again.
Bytes WithHeaderWidth(Bytes png, std::uint32_t width) {
  // Signature (8), length (4), "IHDR" (4), then width at 16; CRC over type and data at 29.
  for (int i = 0; i < 4; ++i) png[16 + i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
  const std::uint32_t crc = Crc32(png.data() + 12, 17);
  for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  return png;
}

TEST(PngCheckE2e, AcceptsACompletePngAndGivesItsSize) {
  const auto size = packsmith::CheckPng(SolidPng(3, 2), "3.png");
  EXPECT_EQ(size.width, 3u);
  EXPECT_EQ(size.height, 2u);
}

TEST(PngCheckE2e, RefusalsNameTheFileAndTheFailedCheck) {
  const Bytes good = SolidPng(64, 64);
  struct Case {
    const char* what;
    Bytes bytes;
    const char* message;
  };
  const Case cases[] = {
      {"text", Bytes{'h', 'e', 'l', 'l', 'o'}, "5.png: not a PNG"},
      {"signature only", Bytes(good.begin(), good.begin() + 8), "5.png: PNG header rejected: "},
      // Wider than the launcher's decoder takes, although libspng alone would.
      {"width above the launcher's limit", WithHeaderWidth(good, 20000), "5.png: PNG header rejected: "},
      {"width 0", WithHeaderWidth(good, 0), "5.png: PNG header rejected: "},
      {"truncated image data", Bytes(good.begin(), good.begin() + 60), "5.png: PNG data does not decode: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      packsmith::CheckPng(c.bytes, "5.png");
      ADD_FAILURE() << "accepted";
    } catch (const platform::Exception& error) {
      EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what();
    }
  }
}

}  // namespace
