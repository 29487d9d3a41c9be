// packsmith's PNG check: it must refuse what the launcher's decoder refuses, and
// say what is wrong in a maker's words, naming the file. And the check of each
// image against what the window does with its identifier.
#include "Tools/common/PngCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Framework/Exception.h"
#include "Tests/support/PackBuilder.h"
#include "Tools/common/SkinCheck.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The encoded bytes are valid input for CheckPng, and also the raw material that the refusal cases
// cut short or patch.
Bytes SolidPng(std::uint32_t width, std::uint32_t height) {
  return testing_support::SolidImage(width, height, platform::TRgba{9, 8, 7, 255}).SaveToBytes();
}

// CRC-32 of PNG chunks (ISO 3309), so that a header can be changed and still be
// a well-formed chunk.
std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t size) {
  // The register starts as all ones and is inverted on return, as the standard asks; a chunk
  // sealed without both steps would count as damaged.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= bytes[i];
    // 0u - (crc & 1u) is all ones when the low bit is 1 and zero otherwise, so the reflected
    // polynomial is mixed in exactly when a 1 is shifted out.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// `png` with the IHDR width and height set and the chunk's CRC made right again.
Bytes WithHeaderSize(Bytes png, std::uint32_t width, std::uint32_t height) {
  // Signature (8), length (4), "IHDR" (4), then width at 16, height at 20; CRC over
  // type and data at 29.
  for (int i = 0; i < 4; ++i) png[16 + i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
  // PNG stores numbers with the high byte first, so the shifts run 24, 16, 8, 0: a height of 16384
  // (0x4000) becomes 00 00 40 00.
  for (int i = 0; i < 4; ++i) png[20 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
  // Offset 12 is where the type "IHDR" starts, and 17 is its 4 bytes plus 13 of data, which ends
  // just before the CRC at 29. This has to follow both size writes, since the sum covers them.
  const std::uint32_t crc = Crc32(png.data() + 12, 17);
  for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  return png;
}

// Changes the width alone: the height is read back from the header and written again unchanged.
Bytes WithHeaderWidth(Bytes png, std::uint32_t width) {
  // The first byte is widened before its shift by 24, because as a promoted int it could reach the
  // sign bit; the other bytes shift by at most 16 and fit.
  const std::uint32_t height = (std::uint32_t{png[20]} << 24) | (png[21] << 16) | (png[22] << 8) | png[23];
  return WithHeaderSize(std::move(png), width, height);
}

// The sides differ so that a swapped width and height would show.
TEST(PngCheckE2e, AcceptsACompletePngAndGivesItsSize) {
  const auto size = packsmith::CheckPng(SolidPng(3, 2), "3.png");
  EXPECT_EQ(size.width, 3u);
  EXPECT_EQ(size.height, 2u);
}

TEST(PngCheckE2e, RefusalsNameTheFileAndTheFailedCheck) {
  // The cases start from this one valid image or from one_bit, so a refusal comes from the single
  // change a case makes.
  const Bytes good = SolidPng(64, 64);
  struct Case {
    const char* what;
    Bytes bytes{};
    const char* message;
  };
  // A 1-bit image packs 16384 x 16384 pixels into 32 MiB, but every drawing surface
  // holds 4 bytes a pixel: the limit counts pixels.
  const Bytes one_bit = platform::TPngImage::Create(platform::TPngColorType::Grey, 1, 64, 64).SaveToBytes();
  // The sizes are picked to break one limit at a time. 20000 x 64 is 1280000 pixels, well inside
  // the pixel limit, so the side limit refuses it. 16384 x 16384 keeps to the side limit but is
  // 268435456 pixels, 16 times what is allowed. The cut at 60 bytes lies past the signature and
  // header, which take 8 + 25 = 33.
  const Case cases[] = {
      {"text", Bytes{'h', 'e', 'l', 'l', 'o'}, "5.png: not a PNG (the file does not start with the PNG signature)"},
      {"signature only", Bytes(good.begin(), good.begin() + 8), "5.png: the file ends before its last chunk"},
      // Wider than the launcher's decoder takes, although libspng alone would.
      {"width above the launcher's limit", WithHeaderWidth(good, 20000),
       "5.png: the image is wider or taller than the launcher takes (at most 16384 pixels a side)"},
      {"1-bit 16384 x 16384", WithHeaderSize(one_bit, 16384, 16384),
       "5.png: the image is 16384 x 16384 pixels; the launcher takes at most 16777216 pixels (16 Mi) and 16384 a "
       "side"},
      {"width 0", WithHeaderWidth(good, 0), "5.png: the header gives a width or height of 0 or beyond what PNG allows"},
      {"truncated image data", Bytes(good.begin(), good.begin() + 60), "5.png: the file ends before its last chunk"},
      {"damaged header checksum",
       [&] {
         Bytes bad = good;
         // Byte 29 is the first of the header's CRC. Flipping all its bits changes it whatever its
         // value, while the header's contents stay right.
         bad[29] ^= 0xFF;
         return bad;
       }(),
       "5.png: a chunk is damaged (its checksum does not match its contents)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      packsmith::CheckPng(c.bytes, "5.png");
      // Reached when CheckPng returns instead of throwing; without it an accepted file would pass
      // the case unnoticed.
      ADD_FAILURE() << "accepted";
    } catch (const platform::Exception& error) {
      // The whole text is compared, so a change of wording in CheckPng has to be made in the table
      // too.
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

TEST(PngCheckE2e, TheLargestSkinImageIsWellBelowTheDecodersLimit) {
  const auto size = packsmith::CheckPng(SolidPng(packsmith::kStartWidth, packsmith::kStartHeight * packsmith::kStartFrames),
                                        "54.png");
  // 48 frames of 57 rows give 2736. The literal pins the product, so a change to either constant
  // shows here. At 330 wide that is 902880 pixels, against a limit of 16777216.
  EXPECT_EQ(size.height, 2736u);
}

TEST(SkinCheckE2e, EachImageIsCheckedAgainstWhatTheWindowDoesWithIt) {
  using platform::TPngColorType;
  // The pixels are left as created, because the cases differ in colour type, depth and size alone.
  const auto image = [](TPngColorType type, int depth, std::uint32_t width, std::uint32_t height) {
    return platform::TPngImage::Create(type, depth, width, height);
  };
  struct Case {
    std::int32_t id;
    platform::TPngImage image;
    const char* refusal;  // null: accepted
  };
  // Identifiers from 50 up carry the language in their hundreds: 254 is picture 54 for language
  // 200. Each rule is tried at its edges, such as one row too many (721), 16 bits instead of 8, or
  // a palette image that is fine as a single picture (53) but not as a frame strip (255).
  const Case cases[] = {
      {-1, image(TPngColorType::RGBA, 8, 1140, 720), nullptr},
      {-3, image(TPngColorType::GreyAlpha, 16, 1140, 720), nullptr},
      {-2, image(TPngColorType::RGB, 8, 1140, 720),
       "X.png: image -2 is a window background; it is 1140 x 720, 8-bit RGB but must be 1140 x 720 with an alpha "
       "channel (RGBA or grey with alpha)"},
      {-1, image(TPngColorType::RGBA, 8, 1140, 721),
       "X.png: image -1 is a window background; it is 1140 x 721, 8-bit RGBA but must be 1140 x 720 with an alpha "
       "channel (RGBA or grey with alpha)"},
      {54, image(TPngColorType::RGBA, 8, 330, 2736), nullptr},
      {154, image(TPngColorType::RGB, 8, 330, 2736), nullptr},
      {254, image(TPngColorType::RGBA, 8, 330, 2700),
       "X.png: image 254 is the Start button's animation for language 200; it is 330 x 2700, 8-bit RGBA but must be "
       "an 8-bit RGB or RGBA frame strip of 48 frames of 330 x 57, so 330 x 2736 (packsmith strip makes one from "
       "frames)"},
      {54, image(TPngColorType::RGBA, 16, 330, 2736),
       "X.png: image 54 is the Start button's animation for language 0; it is 330 x 2736, 16-bit RGBA but must be "
       "an 8-bit RGB or RGBA frame strip of 48 frames of 330 x 57, so 330 x 2736 (packsmith strip makes one from "
       "frames)"},
      {54, image(TPngColorType::RGBA, 8, 330, 57),
       "X.png: image 54 is the Start button's animation for language 0; it is 330 x 57, 8-bit RGBA but must be an "
       "8-bit RGB or RGBA frame strip of 48 frames of 330 x 57, so 330 x 2736 (packsmith strip makes one from "
       "frames)"},
      {53, image(TPngColorType::Palette, 8, 330, 57), nullptr},
      {155, image(TPngColorType::RGBA, 8, 330, 2736), nullptr},
      {255, image(TPngColorType::Palette, 8, 330, 2736),
       "X.png: image 255 is a Start button picture for language 200; it is 330 x 2736, 8-bit palette but must be "
       "330 x 57, or an 8-bit RGB or RGBA frame strip of 48 frames of 330 x 57, so 330 x 2736 (packsmith strip "
       "makes one from frames)"},
      {50, image(TPngColorType::RGBA, 8, 19, 17), nullptr},
      {252, image(TPngColorType::Grey, 1, 19, 17), nullptr},
      {151, image(TPngColorType::RGBA, 8, 17, 19),
       "X.png: image 151 is a Full check picture for language 100; it is 17 x 19, 8-bit RGBA but must be 19 x 17"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    try {
      // CheckSkinImage has three outcomes: an empty result for an accepted image, a note for an
      // identifier it does not know, and an exception for a refusal.
      EXPECT_EQ(packsmith::CheckSkinImage(c.id, c.image, "X.png"), std::nullopt);
      EXPECT_EQ(c.refusal, nullptr) << "accepted";
    } catch (const platform::Exception& error) {
      // This stops the test before a null refusal is compared as text on the next line.
      ASSERT_NE(c.refusal, nullptr) << error.what();
      EXPECT_EQ(std::string(error.what()), c.refusal);
    }
  }
  // Identifiers the window does not ask for pass with a note, whatever they are.
  for (const std::int32_t id : {0, 7, 49, 56, 149, 300, -4}) {
    SCOPED_TRACE(id);
    // A 3 x 3 grey image meets none of the size rules above, so it would be refused if one of
    // these identifiers were checked. Several sit right beside known ones, such as 49 below 50 and
    // -4 below -3.
    const auto note = packsmith::CheckSkinImage(id, image(TPngColorType::Grey, 8, 3, 3), "X.png");
    ASSERT_TRUE(note.has_value());
    EXPECT_EQ(*note, "X.png: identifier " + std::to_string(id) + " is not one the window asks for; packed unchecked");
  }
}

}  // namespace
