// The image pack's stored form: building, sealing, unsealing and the table walk.

#include "Skin/PngPackFormat.h"

#include <algorithm>
#include <array>
#include <optional>

#include "Platform/Digest.h"
#include "Framework/Exception.h"

namespace {

using Digest = std::array<std::uint8_t, kImagePackDigestSize>;

// SHA-1 of `bytes`; nothing when the digest fails (only short of memory).
std::optional<Digest> Sha1(std::span<const std::uint8_t> bytes) {
  Digest digest{};
  platform::Digest sha1(platform::DigestAlgorithm::Sha1);
  if (!sha1.Valid() || !sha1.Update(bytes.data(), bytes.size()) || !sha1.Finish(digest)) return std::nullopt;
  return digest;
}

// XORs byte i of `bytes` with key byte i mod 20, in place: scrambles and unscrambles.
void XorWithDigest(std::span<std::uint8_t> bytes, std::span<const std::uint8_t> key) {
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] ^= key[i % kImagePackDigestSize];
}

std::uint32_t ReadLittleEndian32(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

TEntry ReadEntry(const std::uint8_t* bytes) {
  return TEntry{static_cast<std::int32_t>(ReadLittleEndian32(bytes)), ReadLittleEndian32(bytes + 4),
                ReadLittleEndian32(bytes + 8)};
}

PackRejection Reject(PackCheck check, std::string text) { return PackRejection{check, std::move(text)}; }

}  // namespace

void AppendImagePackEntry(std::vector<std::uint8_t>& content, const TEntry& entry) {
  for (const std::uint32_t value : {static_cast<std::uint32_t>(entry.Id), entry.Reserved, entry.Offset})
    for (int shift = 0; shift < 32; shift += 8) content.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::vector<std::uint8_t> BuildImagePackContent(const std::vector<PackImage>& images) {
  if (images.empty()) throw platform::Exception("An image pack needs at least one image");
  std::vector<std::uint8_t> content;
  std::vector<TEntry> table;
  for (const PackImage& image : images) {
    if (content.size() + image.png.size() > UINT32_MAX)
      throw platform::Exception("The image pack would pass 4 GiB at identifier " + std::to_string(image.id));
    table.push_back(TEntry{image.id, static_cast<std::uint32_t>(image.png.size()),
                           static_cast<std::uint32_t>(content.size())});
    content.insert(content.end(), image.png.begin(), image.png.end());
  }
  for (const TEntry& entry : table) AppendImagePackEntry(content, entry);
  return content;
}

std::vector<std::uint8_t> SealImagePack(std::span<const std::uint8_t> content) {
  const auto digest = Sha1(content);
  if (!digest) throw platform::Exception("The image pack's SHA-1 digest could not be computed");
  std::vector<std::uint8_t> stored(content.begin(), content.end());
  XorWithDigest(stored, *digest);
  stored.insert(stored.end(), digest->begin(), digest->end());
  return stored;
}

std::vector<std::uint8_t> BuildImagePack(const std::vector<PackImage>& images) {
  return SealImagePack(BuildImagePackContent(images));
}

std::variant<UnsealedPack, PackRejection> UnsealImagePack(std::span<const std::uint8_t> stored) {
  if (stored.size() < kImagePackDigestSize + kImagePackEntrySize)
    return Reject(PackCheck::Length, "Image pack of " + std::to_string(stored.size()) +
                                         " bytes is shorter than a digest and one entry");

  const std::size_t content_size = stored.size() - kImagePackDigestSize;
  const auto stored_digest = stored.subspan(content_size);
  UnsealedPack pack;
  pack.content.assign(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(content_size));
  XorWithDigest(pack.content, stored_digest);
  // A digest that cannot be computed proves nothing: treated like a mismatch.
  const auto digest = Sha1(pack.content);
  if (!digest || !std::equal(digest->begin(), digest->end(), stored_digest.begin()))
    return Reject(PackCheck::Digest, "Image pack digest does not match its content");

  // The table ends at the end of the content and is read backwards until the
  // entry with Offset 0, its first one.
  std::size_t position = content_size - kImagePackEntrySize;
  for (;;) {
    const TEntry entry = ReadEntry(pack.content.data() + position);
    pack.entries.push_back(entry);
    if (entry.Offset == 0) break;
    // Without an Offset-0 entry the walk would leave the content at its start.
    if (position < kImagePackEntrySize)
      return Reject(PackCheck::OffsetZeroEntry, "Image pack table has no entry with offset 0");
    position -= kImagePackEntrySize;
  }
  pack.tableStart = position;
  // Every image starts inside the image region, in front of the table.
  for (const TEntry& entry : pack.entries)
    if (entry.Offset >= pack.tableStart)
      return Reject(PackCheck::OffsetInImages, "Image pack entry " + std::to_string(entry.Id) + " at offset " +
                                                   std::to_string(entry.Offset) +
                                                   " points outside the image data, which ends at " +
                                                   std::to_string(pack.tableStart));
  return pack;
}

std::span<const std::uint8_t> PackImageRegion(const UnsealedPack& pack, const TEntry& entry) {
  return std::span<const std::uint8_t>(pack.content).subspan(entry.Offset, pack.tableStart - entry.Offset);
}
