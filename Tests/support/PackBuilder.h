#pragma once
// Builds image packs (the launcher's skin resource format) and small PNG images in
// tests, so that every pack fixture is made from known pixels.

#include <cstdint>
#include <vector>

#include "Platform/Graphics/PngImage.h"

namespace testing_support {

struct PackImage {
  std::int32_t id;
  std::vector<std::uint8_t> png;  // a complete PNG file
};

// Plain pack content: the PNGs back to back from offset 0, then the table in the
// same order (the first image's entry, Offset 0, at the lowest address), each entry
// Id, Reserved (the PNG's length), Offset as little-endian 32-bit.
std::vector<std::uint8_t> BuildPackContent(const std::vector<PackImage>& images);

// One 12-byte table entry, for hand-made (also malformed) contents.
void AppendEntry(std::vector<std::uint8_t>& content, std::int32_t id, std::uint32_t reserved, std::uint32_t offset);

// The stored resource for `content`: the content XORed with its SHA-1 digest
// (byte i with digest byte i mod 20), then the digest.
std::vector<std::uint8_t> SealPack(const std::vector<std::uint8_t>& content);

// SealPack(BuildPackContent(images)).
std::vector<std::uint8_t> BuildPack(const std::vector<PackImage>& images);

// An 8-bit RGBA image of one colour.
platform::TPngImage SolidImage(std::uint32_t width, std::uint32_t height, platform::TRgba colour);

// An 8-bit RGB image (no alpha) of one colour.
platform::TPngImage SolidRgbImage(std::uint32_t width, std::uint32_t height, platform::TRgba colour);

}  // namespace testing_support
