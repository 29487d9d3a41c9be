/*
 * Stores named blobs of data behind an executable image and reads them back. Serialize writes
 * data, index and trailer in that order; Locate goes the other way, from the trailer at the end
 * back to the bundle's start, and ParseFromFile then walks the index and copies each entry into
 * the map. Offsets count from the bundle's start, so they hold whatever the length of the image
 * before it. Process-wide lookups go through one cached bundle, which a scoped override can stand
 * in for.
 */
#include "Framework/Resources.h"
#include "Framework/ExecutableEdit.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "Framework/Exception.h"
#include "Platform/Files.h"
#include "Framework/PeCertificate.h"

namespace platform {
namespace {

constexpr char kMagic[8] = {'T', 'R', 'N', 'R', 'E', 'S', '0', '1'};
constexpr std::size_t kTrailerSize = 24;

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  for (int i = 0; i < 2; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutU64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Goes from the highest byte down, shifting what it has by 8 each time: the bytes 34 12 (hex) give
// 0x12, then 0x1234. Working byte by byte makes the result independent of the host's byte order
// and of the pointer's alignment.
std::uint64_t GetLittleEndian(const std::uint8_t* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Bounds-checked reader over the index.
class IndexReader {
 public:
  explicit IndexReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t Take(int width) {
    Need(static_cast<std::size_t>(width));
    const std::uint64_t v = GetLittleEndian(bytes_.data() + pos_, width);
    pos_ += static_cast<std::size_t>(width);
    return v;
  }
  std::string TakeText(std::size_t length) {
    Need(length);
    std::string text(reinterpret_cast<const char*>(bytes_.data() + pos_), length);
    pos_ += length;
    return text;
  }

 private:
  // Every read calls this before it touches the bytes. pos_ never passes the end, so the
  // subtraction cannot wrap, whereas pos_ + n could for a huge n.
  void Need(std::size_t n) const {
    if (bytes_.size() - pos_ < n) throw Exception("Damaged resource index");
  }
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

struct BundleLocation {
  std::size_t start = 0;         // B
  std::size_t index_offset = 0;  // from B
  std::size_t length = 0;        // data + index
};

// The size check covers the whole trailer, not just the magic, so a caller that gets true may also
// read the two integers in front of it.
bool EndsWithMagic(std::span<const std::uint8_t> file) {
  return file.size() >= kTrailerSize &&
         std::memcmp(file.data() + file.size() - sizeof kMagic, kMagic, sizeof kMagic) == 0;
}

// Finds the bundle from the trailer; nothing when the file has no trailer. In a
// signed Windows executable the trailer sits before the certificate table and the
// zero bytes that align it (the magic's last byte is never zero).
std::optional<BundleLocation> Locate(std::span<const std::uint8_t> whole) {
  std::span<const std::uint8_t> file = whole.first(LengthBeforeCertificates(whole));
  // Drops at most 7 zero bytes, the most that alignment to 8 can add, and stops as soon as the
  // magic is at the end. A file without a bundle may lose some zeros here too, but only from this
  // local view.
  for (int pad = 0; pad < 7 && !EndsWithMagic(file) && !file.empty() && file.back() == 0; ++pad) {
    file = file.first(file.size() - 1);
  }
  if (!EndsWithMagic(file)) return std::nullopt;
  const std::uint8_t* trailer = file.data() + file.size() - kTrailerSize;
  const std::uint64_t index_offset = GetLittleEndian(trailer, 8);
  const std::uint64_t length = GetLittleEndian(trailer + 8, 8);
  // Checked before the subtraction below, which would otherwise wrap. The two values come from the
  // file and may be anything; after this test the bundle lies inside the file and its index inside
  // the bundle.
  if (length > file.size() - kTrailerSize || index_offset > length) throw Exception("Damaged resource trailer");
  BundleLocation location;
  location.length = static_cast<std::size_t>(length);
  location.start = file.size() - kTrailerSize - location.length;
  location.index_offset = static_cast<std::size_t>(index_offset);
  return location;
}

// Returns a reference to the pointer itself, so callers both read and assign the override through
// it. Null means that no override is in force.
const ResourceBundle*& OverrideBundle() {
  static const ResourceBundle* bundle = nullptr;
  return bundle;
}

}  // namespace

std::string ResourceName::ToString() const { return IsInteger() ? std::to_string(Id()) : Text(); }

// The returned span points into the stored vector: it is valid only until that entry is set again
// or removed, or the bundle is destroyed. An entry with empty data is still found, as a span of
// size 0.
std::optional<std::span<const std::uint8_t>> ResourceBundle::Find(ResourceType type, const ResourceName& name) const {
  const auto it = entries_.find(Key{type, name});
  if (it == entries_.end()) return std::nullopt;
  return std::span<const std::uint8_t>(it->second);
}

std::optional<std::string> ResourceBundle::FindString(std::int32_t id) const {
  const auto data = Find(ResourceType::String, id);
  if (!data) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(data->data()), data->size());
}

void ResourceBundle::Set(ResourceType type, const ResourceName& name, std::vector<std::uint8_t> data) {
  entries_[Key{type, name}] = std::move(data);
}

void ResourceBundle::SetString(std::int32_t id, std::string_view text) {
  Set(ResourceType::String, id, std::vector<std::uint8_t>(text.begin(), text.end()));
}

bool ResourceBundle::Remove(ResourceType type, const ResourceName& name) {
  return entries_.erase(Key{type, name}) > 0;
}

// The map keeps entries sorted by type and name, so equal bundles give equal bytes. Example: one
// string with identifier 5 and text "Hi" takes 2 bytes of data and 4 + 25 bytes of index, so the
// trailer holds index offset 2 and length 31, and the whole result is 55 bytes.
std::vector<std::uint8_t> ResourceBundle::Serialize() const {
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> index;
  PutU32(index, static_cast<std::uint32_t>(entries_.size()));
  for (const auto& [key, data] : entries_) {
    const auto& [type, name] = key;
    PutU32(index, static_cast<std::uint32_t>(type));
    if (name.IsInteger()) {
      index.push_back(0);
      PutU32(index, static_cast<std::uint32_t>(name.Id()));
    } else {
      // The index stores the name's length in 16 bits; a longer one would be cut and shift every
      // field read after it.
      if (name.Text().size() > 0xFFFF) throw Exception("Resource name too long: " + name.Text().substr(0, 64));
      index.push_back(1);
      PutU16(index, static_cast<std::uint16_t>(name.Text().size()));
      index.insert(index.end(), name.Text().begin(), name.Text().end());
    }
    // Must come before the data is appended: the current size of out is where this entry's data
    // will start.
    PutU64(index, out.size());
    PutU64(index, data.size());
    out.insert(out.end(), data.begin(), data.end());
  }
  const std::uint64_t index_offset = out.size();
  out.insert(out.end(), index.begin(), index.end());
  const std::uint64_t length = out.size();
  PutU64(out, index_offset);
  PutU64(out, length);
  out.insert(out.end(), kMagic, kMagic + sizeof kMagic);
  return out;
}

ResourceBundle ResourceBundle::ParseFromFile(std::span<const std::uint8_t> file) {
  ResourceBundle bundle;
  const auto location = Locate(file);
  if (!location) return bundle;
  const auto contents = file.subspan(location->start, location->length);
  IndexReader reader(contents.subspan(location->index_offset));
  // The count is not used to reserve memory. One that is too large simply runs the reader past the
  // index, which throws.
  const std::uint64_t count = reader.Take(4);
  for (std::uint64_t i = 0; i < count; ++i) {
    const auto type = static_cast<ResourceType>(reader.Take(4));
    const std::uint64_t kind = reader.Take(1);
    std::optional<ResourceName> name;
    if (kind == 0) {
      // Narrowing through the unsigned type brings negative identifiers back: -1 is stored as
      // FFFFFFFF and read as -1.
      name.emplace(static_cast<std::int32_t>(static_cast<std::uint32_t>(reader.Take(4))));
    } else if (kind == 1) {
      const auto length = static_cast<std::size_t>(reader.Take(2));
      name.emplace(reader.TakeText(length));
    } else {
      throw Exception("Damaged resource index");
    }
    const std::uint64_t offset = reader.Take(8);
    const std::uint64_t size = reader.Take(8);
    // Data must end at or before the index. With the index at 12 and an offset of 10, a size of 2
    // passes and 3 throws; the subtraction avoids the overflow that offset + size could have.
    if (offset > location->index_offset || size > location->index_offset - offset) {
      throw Exception("Damaged resource entry " + name->ToString());
    }
    const auto data = contents.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
    // Copies the data, so the bundle does not depend on the file's bytes afterwards. If the index
    // names a resource twice, the later entry wins.
    bundle.Set(type, *name, std::vector<std::uint8_t>(data.begin(), data.end()));
  }
  return bundle;
}

// Throws, as parsing does, when a trailer is present but its lengths do not fit the file.
std::size_t ResourceBundle::ExecutableLength(std::span<const std::uint8_t> file) {
  const auto location = Locate(file);
  return location ? location->start : LengthBeforeCertificates(file);
}

const ResourceBundle& ProcessResources() {
  // Tested on each call and ahead of the static below, so an override also works after the
  // executable was read, and does not cause that read itself.
  if (OverrideBundle() != nullptr) return *OverrideBundle();
  // Initialised once, even if several threads arrive together; later changes to the file on disk
  // are not seen. An executable that cannot be read also ends up as an empty bundle.
  static const ResourceBundle bundle = [] {
    try {
      return ReadBundleFromFile(ExecutablePath());
    } catch (const Exception&) {
      // A damaged bundle reads as no resources: every lookup then reports its
      // resource missing, with that resource's own message.
      return ResourceBundle();
    }
  }();
  return bundle;
}

// The global pointer refers to this object's own member, so the object must outlive every use of
// what ProcessResources returned. Overrides nest, provided they are destroyed in reverse order, as
// scopes do.
ScopedProcessResources::ScopedProcessResources(ResourceBundle bundle)
    : bundle_(std::move(bundle)), previous_(OverrideBundle()) {
  OverrideBundle() = &bundle_;
}

ScopedProcessResources::~ScopedProcessResources() { OverrideBundle() = previous_; }

ResourceBundle ReadBundleFromFile(const std::string& path) {
  const auto bytes = ReadFileBytes(path);
  if (!bytes) throw Exception("Cannot read " + path + ": " + bytes.Error().text);
  return ResourceBundle::ParseFromFile(*bytes);
}

std::string ReplaceBundleInFile(const std::string& path, const ResourceBundle& bundle, ReadOnlyTarget read_only) {
  return ReplaceBundleAndExecutable(path, bundle, read_only, {});
}

std::string ReplaceBundleAndExecutable(const std::string& path, const ResourceBundle& bundle,
                                       ReadOnlyTarget read_only, const ExecutableEdit& edit_executable) {
  auto bytes = ReadFileBytes(path);
  if (!bytes) throw Exception("Cannot read " + path + ": " + bytes.Error().text);
  // A new bundle ends a signature: its table is cut off with the old bundle, and
  // the security directory that pointed to it is cleared.
  if (const auto table = FindPeCertificateTable(*bytes)) {
    std::fill_n(bytes->begin() + static_cast<std::ptrdiff_t>(table->directoryEntry), 8, std::uint8_t{0});
  }
  bytes->resize(ResourceBundle::ExecutableLength(*bytes));
  // Optional: ReplaceBundleInFile passes an empty function. It runs before the new bundle is
  // appended, so the edit never sees that bundle.
  if (edit_executable) edit_executable(*bytes);
  const auto appended = bundle.Serialize();
  bytes->insert(bytes->end(), appended.begin(), appended.end());
  SafeWriteOptions options;
  options.readOnly = read_only;
  return SafeWriteFile(path, *bytes, options);
}

}  // namespace platform
