#pragma once
// Resources inside the executable: our stand-in for the Windows resource section.
//
// A resource bundle is appended to the executable file. Layout, all integers
// little-endian:
//
//   [executable image ....................................]
//   [bundle: entry data, back to back ....................]  starts at B
//   [index: u32 count, then per entry:
//       u32 type, u8 name kind (0 = integer, 1 = text),
//       kind 0: i32 identifier | kind 1: u16 byte length + UTF-8 name,
//       u64 offset of the data from B, u64 size]
//   [trailer, 24 bytes: u64 index offset from B, u64 bundle length
//       (data + index, without the trailer), 8 bytes magic "TRNRES01"]
//
// The trailer sits at the very end of the file, so the bundle is found from the
// end without knowing the executable's size; stripping it gives back the plain
// executable. String tables are entries of type String, one entry per string, with
// the string's identifier as integer name and its UTF-8 bytes as data.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Platform/SafeWrite.h"

namespace platform {

enum class ResourceType : std::uint32_t {
  Font = 8,     // RT_FONT: font files, by name
  String = 6,   // RT_STRING: one string per identifier
  RCData = 10,  // RT_RCDATA: raw data
  Picture = 23, // form pictures (PNG), by name
};

// An integer identifier or a text name, as resources are addressed.
class ResourceName {
 public:
  ResourceName(std::int32_t id) : value_(id) {}  // NOLINT: implicit like MAKEINTRESOURCE
  ResourceName(std::string name) : value_(std::move(name)) {}  // NOLINT
  ResourceName(const char* name) : value_(std::string(name)) {}  // NOLINT

  bool IsInteger() const { return std::holds_alternative<std::int32_t>(value_); }
  std::int32_t Id() const { return std::get<std::int32_t>(value_); }
  const std::string& Text() const { return std::get<std::string>(value_); }
  std::string ToString() const;

  auto operator<=>(const ResourceName&) const = default;

 private:
  std::variant<std::int32_t, std::string> value_;
};

class ResourceBundle {
 public:
  using Key = std::pair<ResourceType, ResourceName>;

  // Data of one resource, or nothing when it is absent.
  std::optional<std::span<const std::uint8_t>> Find(ResourceType type, const ResourceName& name) const;
  // A string-table entry; nothing when absent.
  std::optional<std::string> FindString(std::int32_t id) const;

  void Set(ResourceType type, const ResourceName& name, std::vector<std::uint8_t> data);
  void SetString(std::int32_t id, std::string_view text);
  bool Remove(ResourceType type, const ResourceName& name);

  const std::map<Key, std::vector<std::uint8_t>>& Entries() const { return entries_; }
  bool Empty() const { return entries_.empty(); }

  // The bundle with its index and trailer, ready to append to an executable.
  std::vector<std::uint8_t> Serialize() const;

  // Reads the bundle at the end of `file_bytes`. Returns an empty bundle when the
  // file carries none; throws platform::Exception when a trailer is present but
  // the bundle is damaged (lengths or offsets outside the file).
  static ResourceBundle ParseFromFile(std::span<const std::uint8_t> file_bytes);
  // Number of bytes of `file_bytes` before its bundle (the whole size without one).
  static std::size_t ExecutableLength(std::span<const std::uint8_t> file_bytes);

 private:
  std::map<Key, std::vector<std::uint8_t>> entries_;
};

// The running executable's resources, read from /proc/self/exe on first use.
// Main thread at start-up, then read-only from any thread.
const ResourceBundle& ProcessResources();

// Test helper: while alive, ProcessResources returns `bundle`.
class ScopedProcessResources {
 public:
  explicit ScopedProcessResources(ResourceBundle bundle);
  ~ScopedProcessResources();
  ScopedProcessResources(const ScopedProcessResources&) = delete;
  ScopedProcessResources& operator=(const ScopedProcessResources&) = delete;

 private:
  ResourceBundle bundle_;
  const ResourceBundle* previous_;
};

// Rewrites the bundle of the executable file at `path`: the file keeps its
// executable image, mode and owner, and gets `bundle` in place of the old one.
// Writes through a SafeFileWriter (Platform/SafeWrite.h): a symbolic link is
// resolved and kept, a read-only file is refused unless `read_only` says Replace.
// Returns the path of the file written. Throws platform::Exception when the file
// cannot be read or its bundle is damaged, SafeWriteError when it cannot be written.
std::string ReplaceBundleInFile(const std::string& path, const ResourceBundle& bundle,
                                ReadOnlyTarget read_only = ReadOnlyTarget::Refuse);
// Reads the bundle of the executable file at `path`. Throws platform::Exception
// when the file cannot be read or its bundle is damaged.
ResourceBundle ReadBundleFromFile(const std::string& path);

}  // namespace platform
