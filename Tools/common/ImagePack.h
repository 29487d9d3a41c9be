#pragma once
// packsmith's side of the launcher's image pack (RCDATA 1): reading a folder of
// images to pack and opening a stored pack for inspection. The stored form itself
// is written and read by Skin/PngPackFormat.h. Any thread.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Skin/PngPackFormat.h"

namespace packsmith {

// Whether each image is checked against the window's use of its identifier
// (SkinCheck.h) or packed as long as it decodes (--no-check, other layouts).
enum class ImageCheck { Window, DecodeOnly };

struct PackFolder {
  std::vector<PackImage> images;  // ordered by identifier
  std::vector<std::string> notes; // images packed without a check, one line each
};

// Reads every file of `folder`: each must be a regular file named "<identifier>.png"
// (a signed 32-bit decimal integer; ".png" in any letter case) holding a complete
// PNG that the launcher decodes and, with ImageCheck::Window, that fits the
// window's use of its identifier. Every file is examined; throws platform::Exception
// with one line per refused file (naming the file and the failed check: not a
// regular file, name not an integer identifier, identifier used twice, not a
// decodable PNG, not what the window needs), or for an empty folder.
PackFolder ReadPackFolder(const std::string& folder, ImageCheck check);

// Unscrambles and verifies a stored pack (UnsealImagePack). Throws
// platform::Exception saying which check failed: shorter than a digest plus one
// entry, digest differs, no Offset-0 entry, or an offset outside the image data.
UnsealedPack OpenImagePack(std::span<const std::uint8_t> stored);

// The exact PNG file of `entry` inside `pack`: from its signature through its
// IEND chunk. Throws platform::Exception when the chunks run past the image data
// or no IEND ends them.
std::vector<std::uint8_t> PackedPngFile(const UnsealedPack& pack, const TEntry& entry);

// `images` with every image of `pack` whose identifier `images` lacks added (the
// folder's image wins), ordered by identifier. For packing a partial folder over
// a launcher's current skin.
std::vector<PackImage> MergeOverPack(std::vector<PackImage> images, const UnsealedPack& pack);

}  // namespace packsmith
