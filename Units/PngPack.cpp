// TPngPack: loading the image pack resource and handing out its images.

#include "Units/PngPack.h"

#include <openssl/evp.h>

#include <array>
#include <cstring>

#include "Platform/Exception.h"
#include "Platform/Graphics/PngImage.h"
#include "Platform/ProcessExit.h"

namespace {

constexpr std::size_t kDigestSize = 20;
constexpr std::size_t kEntrySize = 12;

std::uint32_t ReadLittleEndian32(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

TEntry ReadEntry(const std::uint8_t* bytes) {
  TEntry entry;
  entry.Id = static_cast<std::int32_t>(ReadLittleEndian32(bytes));
  entry.Reserved = ReadLittleEndian32(bytes + 4);
  entry.Offset = ReadLittleEndian32(bytes + 8);
  return entry;
}

// The pack cannot be used: the launcher never runs with a damaged skin, and says
// nothing (the window that would show a message has no images yet).
[[noreturn]] void RejectPack() { platform::EndProcess(platform::ExitReason::StartupFailure); }

std::array<std::uint8_t, kDigestSize> Sha1(const std::vector<std::uint8_t>& bytes) {
  std::array<std::uint8_t, kDigestSize> digest{};
  unsigned int length = 0;
  // SHA-1 over memory cannot fail short of memory exhaustion; should it fail, the
  // pack is treated as unverified, like a digest mismatch.
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha1(), nullptr) != 1 ||
      length != kDigestSize)
    RejectPack();
  return digest;
}

}  // namespace

TPngPack::TPngPack(std::optional<platform::ResourceName> name) { Load(std::move(name)); }

void TPngPack::Load(std::optional<platform::ResourceName> name) {
  if (!name) return;
  // Everything of an earlier load is gone from here on; the new state is built
  // aside and taken over only when the whole pack has passed every check.
  content_.clear();
  entries_.clear();

  const auto resource = platform::ProcessResources().Find(platform::ResourceType::RCData, *name);
  if (!resource) RejectPack();
  // The digest and at least one entry: anything shorter cannot be a pack.
  if (resource->size() < kDigestSize + kEntrySize) RejectPack();

  const std::size_t content_size = resource->size() - kDigestSize;
  const std::uint8_t* stored_digest = resource->data() + content_size;
  std::vector<std::uint8_t> content(resource->begin(), resource->begin() + static_cast<std::ptrdiff_t>(content_size));
  for (std::size_t i = 0; i < content_size; ++i) content[i] ^= stored_digest[i % kDigestSize];

  const auto digest = Sha1(content);
  if (std::memcmp(digest.data(), stored_digest, kDigestSize) != 0) RejectPack();

  // The table ends at the end of the content and is read backwards until the
  // entry with Offset 0, its first one.
  std::vector<TEntry> entries;
  std::size_t position = content_size - kEntrySize;
  for (;;) {
    const TEntry entry = ReadEntry(content.data() + position);
    entries.push_back(entry);
    if (entry.Offset == 0) break;
    // A table without an Offset-0 entry would walk off the start of the content.
    if (position < kEntrySize) RejectPack();
    position -= kEntrySize;
  }
  // Every image starts inside the image region, in front of the table.
  const std::size_t table_start = position;
  for (const TEntry& entry : entries)
    if (entry.Offset >= table_start) RejectPack();

  content_ = std::move(content);
  entries_ = std::move(entries);
}

void TPngPack::GetImage(std::int32_t id, platform::TPngImage& image) {
  for (const TEntry& entry : entries_) {
    if (entry.Id != id) continue;
    // The decoder reads from the entry's offset and stops at the image's IEND;
    // it never reads past the end of the content.
    image.LoadFromBytes(std::span<const std::uint8_t>(content_).subspan(entry.Offset));
    return;
  }
  throw platform::Exception("No such image!");
}
