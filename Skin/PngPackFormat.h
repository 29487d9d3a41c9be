#pragma once
// The stored form of the skin's image pack, shared by the launcher (TPngPack reads
// it), packsmith and the resource compiler (which write and inspect it) and the
// tests (which build packs, also malformed ones).
//
// Stored form: the content scrambled by XOR with its own SHA-1 digest (byte i with
// digest byte i mod 20), then the 20-byte digest in plain. Content: complete PNG
// files, then a table of 12-byte entries (Id, Reserved, Offset; little-endian
// 32-bit) that ends at the end of the content. The table's first entry (lowest
// address) is the only one with Offset 0; the table has no count, so a reader
// finds its start by walking back from the end to that entry.
//
// Everything here is pure computation on memory: any thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

// Integer identifier of the image pack resource (type RCDATA) in the launcher.
inline constexpr std::int32_t kImagePackResourceId = 1;

// SHA-1 digest length, and the size of one table entry.
inline constexpr std::size_t kImagePackDigestSize = 20;
inline constexpr std::size_t kImagePackEntrySize = 12;

// One table entry as stored.
struct TEntry {
  std::int32_t Id = 0;
  std::uint32_t Reserved = 0;
  std::uint32_t Offset = 0;
};

// An image to be packed: its identifier and a complete PNG file.
struct PackImage {
  std::int32_t id = 0;
  std::vector<std::uint8_t> png;
};

// ---- writing ----

// Appends `entry` as 12 little-endian bytes. Used by the writer below and by tests
// that hand-make tables (also malformed ones).
void AppendImagePackEntry(std::vector<std::uint8_t>& content, const TEntry& entry);

// Plain content for `images`, in the given order: the PNGs back to back from
// offset 0, then one entry per image in the same order (so the first image's
// entry, Offset 0, is the table's first), Reserved holding the PNG's length.
// Throws platform::Exception when there is no image (a table without an Offset-0
// entry cannot be read) or when the content would pass 4 GiB (offsets are 32-bit).
std::vector<std::uint8_t> BuildImagePackContent(const std::vector<PackImage>& images);

// The stored form of `content`: content XOR its SHA-1 digest, then the digest.
// Any content is sealed as given, malformed or not. Throws platform::Exception
// when the digest cannot be computed (memory exhaustion).
std::vector<std::uint8_t> SealImagePack(std::span<const std::uint8_t> content);

// SealImagePack(BuildImagePackContent(images)); throws what those throw.
std::vector<std::uint8_t> BuildImagePack(const std::vector<PackImage>& images);

// ---- reading ----

// A verified pack, unscrambled.
struct UnsealedPack {
  std::vector<std::uint8_t> content{};
  // The table in the order a reader meets it walking back from the end: element 0
  // is the table's last entry, the Offset-0 entry is the last element.
  std::vector<TEntry> entries{};
  // Where the table starts in `content`; every entry's Offset lies below it.
  std::size_t tableStart = 0;
};

// Which check a stored pack failed.
enum class PackCheck {
  Length,          // shorter than a digest plus one entry (32 bytes)
  Digest,          // the digest differs from the SHA-1 of the unscrambled content
  OffsetZeroEntry, // the table has no entry with Offset 0
  OffsetInImages,  // an entry's Offset lies at or beyond the table's start
};

struct PackRejection {
  PackCheck check = PackCheck::Length;
  std::string text;  // says which check failed, with the value that failed it
};

// Unscrambles a private copy of `stored`, verifies its digest and reads the table,
// never reading outside the content. Returns the pack, or which check it failed.
// Does not look at the PNGs themselves. Throws nothing but std::bad_alloc.
std::variant<UnsealedPack, PackRejection> UnsealImagePack(std::span<const std::uint8_t> stored);

// The bytes of `entry`'s image and whatever follows it up to the table: a PNG
// decoder given these stops at the image's IEND. `entry` must come from `pack`.
std::span<const std::uint8_t> PackImageRegion(const UnsealedPack& pack, const TEntry& entry);
