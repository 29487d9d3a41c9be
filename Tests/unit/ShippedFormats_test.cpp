// Known answers for the two stored formats that launchers already shipped carry:
// the settings scramble table, and an image pack sealed by hand from the format's
// description (not by the project's writer). A change to either format, in the
// reader or in the writer, fails here, because launchers and packs made by earlier
// versions of packsmith would no longer read.

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <array>
#include <string>
#include <vector>

#include "Framework/Graphics/PngImage.h"
#include "Framework/Resources.h"
#include "Skin/PngPack.h"
#include "Skin/PngPackFormat.h"
#include "Core/SettingsFormat.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes FromHex(const std::string& hex) {
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// The table as every shipped launcher holds it.
const Bytes kScrambleTable = FromHex(
    "ae5ac777066362d679a5ad0150ede765248b900a744d0ef11f1aec3afd150d05"
    "c3cddc406bed4c72ce8d5c2b48f41dd6ef06438a817036faa7a970d56d1b5e6e"
    "f7d4675ab86272e963c8a4c4d68460e2738009df858dcd1b4c786276fd599a2b"
    "911b325f211c75839d5e5f5f241496263c662d25fa75665d55d9b0f12dcf7c80"
    "eb3c3b8fa00d68582c82255fd99b30765a914c67a26cea119f1e2194776f5048"
    "3362d1a323fc2c5cc5cb0d606a6df0ba795b1ad71c5b35947c84922732987d1f"
    "4f4f67d98c6c625954e1b4b6649f734abb3143c64a6e169e6d7bc5c81701168e"
    "65e465efd27eed09fe1699985cec34878c4ac09d7618c3dcdce23cfe9472613b"
    "548f2982c32478da5914f492b57033e334f1fe5158dd7a3827e320739a443437"
    "3326b1ccb32a0434b7affb169715d2b26c0ddaa143368f03c55b333cf8d69934"
    "fbb6291f022dc69d9eb917484236f377ba2d0577c1e589ff239d486c8613e066"
    "7b2e4dbd7ca0b2611a461b1946bc9b9b2a19ad1a453c8a9d80ae31b3e6dd183a"
    "58a109e76975270b98ccaf9b53ab559c7f02b0524ace217915977056b1d181fc"
    "1ea1f9039b09b125464b4b371804bfc97d30496c8153aa678a2e3d7b023e82e1"
    "5526b6bccb38374550deda9f6a1dfd1e4510f6014cfb34a2b0a351436200c787"
    "0f960c7f85c357b1f893ec1cacdc1cfd3109430220e4bd0e14fdc78f58020725");

TEST(ShippedFormats, SettingsScrambleTableIsTheShippedOne) {
  ASSERT_EQ(kScrambleTable.size(), 512u);
  const auto& table = SettingsScrambleTable();
  EXPECT_TRUE(Bytes(table.begin(), table.end()) == kScrambleTable);

  // A resource scrambled by hand with the table reads back, and the writer makes
  // exactly those bytes. The news field is long enough to wrap the table.
  const std::string news = "https://tarnholt.example/" + std::string(300, 'n');
  const std::vector<std::string> texts = {news, "https://u.example/", "Tarnholt", "0", "1", "bin\\game.exe"};
  Bytes stored;
  for (const std::string& text : texts) {
    // ASCII texts: one UTF-16 unit per character.
    stored.push_back(static_cast<std::uint8_t>(text.size() & 0xFF));
    stored.push_back(static_cast<std::uint8_t>(text.size() >> 8));
    for (const char c : text) {
      stored.push_back(static_cast<std::uint8_t>(c));
      stored.push_back(0);
    }
  }
  ASSERT_GT(stored.size(), 512u);
  for (std::size_t i = 0; i < stored.size(); ++i) stored[i] ^= kScrambleTable[i % 512];

  const SettingsFields fields = DecodeSettingsResource(stored);
  EXPECT_EQ(fields.newsUrl, news);
  EXPECT_EQ(fields.serverAddress, "https://u.example/");
  EXPECT_EQ(fields.shortcutName, "Tarnholt");
  EXPECT_EQ(fields.noShortcutText, "0");
  EXPECT_EQ(fields.reservedFlagText, "1");
  EXPECT_EQ(fields.gameExe, "bin\\game.exe");
  EXPECT_TRUE(EncodeSettingsResource(fields) == stored);
}

// ---- a PNG and an image pack, byte by byte ----

void PutBigEndian32(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutLittleEndian32(Bytes& out, std::uint32_t value) {
  for (int shift = 0; shift <= 24; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::uint32_t Crc32(const Bytes& bytes, std::size_t from) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = from; i < bytes.size(); ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void PutChunk(Bytes& png, const char* type, const Bytes& data) {
  PutBigEndian32(png, static_cast<std::uint32_t>(data.size()));
  const std::size_t type_start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  PutBigEndian32(png, Crc32(png, type_start));
}

// An 8-bit RGBA PNG, one row, its pixels in one stored (uncompressed) zlib block.
Bytes HandMadePng(const std::vector<std::array<std::uint8_t, 4>>& row) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  PutBigEndian32(header, static_cast<std::uint32_t>(row.size()));
  PutBigEndian32(header, 1);
  header.insert(header.end(), {8, 6, 0, 0, 0});  // depth, RGBA, deflate, filter 0, no interlace
  PutChunk(png, "IHDR", header);
  Bytes raw = {0};  // filter type None
  for (const auto& pixel : row) raw.insert(raw.end(), pixel.begin(), pixel.end());
  Bytes zlib = {0x78, 0x01, 0x01};  // zlib header; final stored block
  zlib.push_back(static_cast<std::uint8_t>(raw.size()));
  zlib.push_back(static_cast<std::uint8_t>(raw.size() >> 8));
  zlib.push_back(static_cast<std::uint8_t>(~raw.size()));
  zlib.push_back(static_cast<std::uint8_t>(~raw.size() >> 8));
  zlib.insert(zlib.end(), raw.begin(), raw.end());
  std::uint32_t a = 1, b = 0;  // Adler-32
  for (const std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  PutBigEndian32(zlib, (b << 16) | a);
  PutChunk(png, "IDAT", zlib);
  PutChunk(png, "IEND", {});
  return png;
}

TEST(ShippedFormats, AnImagePackSealedByHandLoadsAndTheWriterMakesTheSameBytes) {
  const Bytes background = HandMadePng({{{10, 20, 30, 40}, {50, 60, 70, 80}}});
  const Bytes start = HandMadePng({{{1, 2, 3, 255}}});
  // Content: the PNGs from offset 0, then the table, first entry (Offset 0) first:
  // Id, Reserved (here each PNG's length), Offset; little-endian 32-bit each.
  Bytes content = background;
  content.insert(content.end(), start.begin(), start.end());
  PutLittleEndian32(content, static_cast<std::uint32_t>(-1));
  PutLittleEndian32(content, static_cast<std::uint32_t>(background.size()));
  PutLittleEndian32(content, 0);
  PutLittleEndian32(content, 154);
  PutLittleEndian32(content, static_cast<std::uint32_t>(start.size()));
  PutLittleEndian32(content, static_cast<std::uint32_t>(background.size()));
  // Sealed: content byte i XOR digest byte i mod 20, then the SHA-1 digest in plain.
  std::uint8_t digest[SHA_DIGEST_LENGTH];
  SHA1(content.data(), content.size(), digest);
  Bytes stored = content;
  for (std::size_t i = 0; i < stored.size(); ++i) stored[i] ^= digest[i % 20];
  stored.insert(stored.end(), digest, digest + 20);

  EXPECT_TRUE(BuildImagePack({PackImage{-1, background}, PackImage{154, start}}) == stored);

  platform::ResourceBundle bundle;
  bundle.Set(platform::ResourceType::RCData, kImagePackResourceId, stored);
  platform::ScopedProcessResources resources(std::move(bundle));
  TPngPack pack(kImagePackResourceId);
  platform::TPngImage image;
  pack.GetImage(-1, image);
  ASSERT_EQ(image.Width(), 2u);
  EXPECT_EQ(image.PixelRgba(0, 0), (platform::TRgba{10, 20, 30, 40}));
  EXPECT_EQ(image.PixelRgba(1, 0), (platform::TRgba{50, 60, 70, 80}));
  pack.GetImage(154, image);
  ASSERT_EQ(image.Width(), 1u);
  EXPECT_EQ(image.PixelRgba(0, 0), (platform::TRgba{1, 2, 3, 255}));
}

}  // namespace
