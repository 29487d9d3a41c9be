#pragma once
// Writing and inspecting the launcher's image pack (RCDATA 1).
//
// Stored form: content XOR its own SHA-1 digest (byte i with digest byte i mod 20),
// then the 20-byte digest in plain. Content: the PNG files back to back from
// offset 0, then one 12-byte entry per image (Id i32, Reserved u32 = the PNG's
// length, Offset u32; little-endian), the entry with Offset 0 first, ending at the
// end of the content. Any thread.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace packsmith {

inline constexpr std::int32_t kImagePackResourceId = 1;

struct PackImage {
  std::int32_t id = 0;
  std::vector<std::uint8_t> png;
};

// Reads every file of `folder`: each must be a regular file named "<identifier>.png"
// (a signed 32-bit decimal integer; ".png" in any letter case) holding a complete
// PNG. Returns the images ordered by identifier. Throws platform::Exception naming
// the file and the failed check: not a regular file, name not an integer
// identifier, identifier used twice, not a PNG; or an empty folder.
std::vector<PackImage> ReadPackFolder(const std::string& folder);

// The stored resource for `images`, in the given order. Throws platform::Exception
// when there is no image or the content would pass 4 GiB (offsets are 32-bit).
std::vector<std::uint8_t> BuildImagePack(const std::vector<PackImage>& images);

struct PackEntry {
  std::int32_t id = 0;
  std::uint32_t reserved = 0;
  std::uint32_t offset = 0;
};

// Unscrambles and verifies a stored pack and returns its table in stored order
// (the Offset-0 entry first). Throws platform::Exception when the resource is
// shorter than a digest plus one entry, the digest differs, or the table has no
// Offset-0 entry or an offset outside the image data.
std::vector<PackEntry> ReadImagePackTable(std::span<const std::uint8_t> stored,
                                          std::vector<std::uint8_t>* content = nullptr);

// The identifiers the launcher's window asks its pack for: -1, -2, -3 and L + 50
// to L + 55 for the languages 0, 100 and 200.
std::vector<std::int32_t> IdentifiersTheWindowUses();

}  // namespace packsmith
