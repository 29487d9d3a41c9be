#pragma once
// The text of files.xml: UTF-8 without a byte-order mark, one element per line,
// attributes in the order path, size, hash, timestamp, once, length, sha256 (only
// for a signed release), object, each element closed with " />", and "&", "<",
// ">" and the double quote escaped in values. `length` is the file's uncompressed
// length in bytes, so that a launcher can stop a stream that decodes to more;
// `object` is where the same .bz2 bytes are served under a name that changes with
// them (ObjectAddress); launchers that do not know an attribute ignore it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace publish {

enum class EntryKind { Critical, Normal };

struct ListEntry {
  EntryKind kind = EntryKind::Normal;
  bool once = false;
  std::string listed{};  // path with "\" separators
  std::uint64_t size = 0;  // length of the .bz2 copy
  std::string md5{};  // 32 lower-case hexadecimal digits
  std::uint64_t timestamp = 0;  // 64-bit pattern of the double
  std::uint64_t length = 0;  // uncompressed length
  std::string sha256{};  // 64 lower-case hexadecimal digits; empty: no attribute
  std::string object{};  // the copy's content address; empty: no attribute
};

struct LauncherEntry {
  std::string listed;  // the launcher's file name
  std::uint64_t size = 0;
  std::string md5;
  std::uint64_t length = 0;  // uncompressed length
  std::string sha256;  // empty: no attribute
  std::string object;  // empty: no attribute
};

// The folder below the output that holds the copies under their content
// addresses, and the address of the copy whose bytes have the SHA-256
// `copy_sha256` (64 lower-case hexadecimal digits): "objects/<digits>.bz2".
inline constexpr const char* kObjectFolder = "objects";
std::string ObjectAddress(const std::string& copy_sha256);

// Whether `address` has the form ObjectAddress gives. Pure.
bool IsObjectAddress(const std::string& address);

// The whole list: the `self` element first when there is a launcher, then the
// entries in the given order. Any thread.
std::string WriteFileList(const std::optional<LauncherEntry>& launcher, const std::vector<ListEntry>& entries);

}  // namespace publish
