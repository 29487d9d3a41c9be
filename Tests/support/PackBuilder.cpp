#include "Tests/support/PackBuilder.h"

#include <openssl/sha.h>

namespace testing_support {

void AppendEntry(std::vector<std::uint8_t>& content, std::int32_t id, std::uint32_t reserved, std::uint32_t offset) {
  for (std::uint32_t value : {static_cast<std::uint32_t>(id), reserved, offset})
    for (int shift = 0; shift < 32; shift += 8) content.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::vector<std::uint8_t> BuildPackContent(const std::vector<PackImage>& images) {
  std::vector<std::uint8_t> content;
  std::vector<std::uint32_t> offsets;
  for (const PackImage& image : images) {
    offsets.push_back(static_cast<std::uint32_t>(content.size()));
    content.insert(content.end(), image.png.begin(), image.png.end());
  }
  for (std::size_t i = 0; i < images.size(); ++i)
    AppendEntry(content, images[i].id, static_cast<std::uint32_t>(images[i].png.size()), offsets[i]);
  return content;
}

std::vector<std::uint8_t> SealPack(const std::vector<std::uint8_t>& content) {
  std::uint8_t digest[SHA_DIGEST_LENGTH];
  SHA1(content.data(), content.size(), digest);
  std::vector<std::uint8_t> stored(content);
  for (std::size_t i = 0; i < stored.size(); ++i) stored[i] ^= digest[i % SHA_DIGEST_LENGTH];
  stored.insert(stored.end(), digest, digest + SHA_DIGEST_LENGTH);
  return stored;
}

std::vector<std::uint8_t> BuildPack(const std::vector<PackImage>& images) { return SealPack(BuildPackContent(images)); }

platform::TPngImage SolidImage(std::uint32_t width, std::uint32_t height, platform::TRgba colour) {
  auto image = platform::TPngImage::Create(platform::TPngColorType::RGBA, 8, width, height);
  auto pixels = image.Pixels();
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = colour.r;
    pixels[i + 1] = colour.g;
    pixels[i + 2] = colour.b;
    pixels[i + 3] = colour.a;
  }
  return image;
}

platform::TPngImage SolidRgbImage(std::uint32_t width, std::uint32_t height, platform::TRgba colour) {
  auto image = platform::TPngImage::Create(platform::TPngColorType::RGB, 8, width, height);
  auto pixels = image.Pixels();
  for (std::size_t i = 0; i < pixels.size(); i += 3) {
    pixels[i] = colour.r;
    pixels[i + 1] = colour.g;
    pixels[i + 2] = colour.b;
  }
  return image;
}

}  // namespace testing_support
