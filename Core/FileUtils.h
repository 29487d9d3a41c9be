#pragma once
// One entry of the file list, its digest text, the path set the list is read
// into, and the text conversions the engine uses for paths.
//
// Text is UTF-8 inside the program. Limits that the list format counts in UTF-16
// code units are counted in UTF-16 code units.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

// One entry of files.xml. A default File (empty path, size 0) is the end marker of
// the work and download lists; inside the engine size 0 also marks an entry found
// current.
struct File {
  bool critical = false;
  bool once = false;
  std::string path;  // relative path as listed, folders separated by "\"
  std::array<std::uint8_t, 16> hash{};  // MD5 of the content as written on disk
  std::uint64_t size = 0;  // bytes the server sends (the .bz2 form)
  std::uint64_t timestamp = 0;  // 64-bit pattern of an IEEE-754 double
  // The content's length on disk (the decompressed bytes), when the list gives it:
  // a stream that would decode to more is refused.
  std::optional<std::uint64_t> length;
  // SHA-256 of the content as written on disk, when the list gives it (a signed
  // list gives it for every entry).
  std::optional<std::array<std::uint8_t, 32>> sha256;
  // Where the server also keeps the .bz2 form under a name that changes with its
  // content (the `object` attribute), relative to the server address; empty when
  // the list gives none or not a plain relative address (the file is then fetched
  // by its path). Caches may keep such an object for good.
  std::string object;

  File() = default;
  // Converts `hash_text` with ParseHash; throws as it does.
  File(bool critical, bool once, std::string path, std::string_view hash_text, std::uint64_t size,
       std::uint64_t timestamp);

  // The timestamp as the double it encodes; timestamps are compared only this way.
  double TimestampValue() const;
};

// Whether `value` is a time a date can have: not below 0 and before the end of
// 9999-12-31, whether it counts days since 1899-12-30 (up to 2958465) or, as
// publish writes it, seconds since 1970 (up to 253402300799). NaN and infinities
// are not. A stored time or list timestamp outside this range is never recorded
// and reads as 0. Pure.
inline constexpr double kEndOfLastDate = 253402300800.0;  // 10000-01-01 in seconds since 1970
bool IsDateTime(double value);

// Fills `entry.hash` from exactly 32 hexadecimal digits (either case). Throws
// platform::Exception "Invalid hash: " + text otherwise. Any thread.
void ParseHash(std::string_view text, File& entry);

// Fills `entry.hash` from the first 32 characters of `text` (either case), the
// rule for ordinary list entries: characters after the 32nd are ignored. Throws
// platform::Exception "Invalid hash: " + text when there are fewer than 32 or one
// of the first 32 is not a hexadecimal digit. Any thread.
void ParseHashPrefix(std::string_view text, File& entry);

// A `sha256` attribute's value: exactly 64 hexadecimal digits (either case) give
// the digest; anything else gives nothing. Pure; any thread.
std::optional<std::array<std::uint8_t, 32>> ParseSha256Hex(std::string_view text);

// Longest `object` address a list may give.
inline constexpr std::size_t kMaxObjectAddressLength = 1024;

// Whether `address` is a plain relative address below the server address: 1 to
// kMaxObjectAddressLength characters of A-Z, a-z, 0-9, "-", ".", "_", "~" and
// "/", no empty folder name (so no leading "/" and no "//"), no "." or ".."
// folder name. It then names no other host, no scheme, nothing above the server
// address and needs no escaping in a URL. Pure; any thread.
bool IsPlainRelativeAddress(std::string_view address);

// Orders entries by path, without regard to letter case, with the user's locale;
// paths equal but for case are one key. The empty path sorts first.
struct FilePathLess {
  bool operator()(const File& a, const File& b) const;
};
using FileSet = std::set<File, FilePathLess>;

// True when `path` stays below the current folder: not absolute (no leading "\" or
// "/", no ":" as second character) and no folder name ".." (with "\" and "/" both
// separating folders).
bool IsContainedPath(std::string_view path);

// Longest text FromUtf8 and ToUtf8 keep, in UTF-16 code units and bytes.
inline constexpr std::size_t kMaxConvertedLength = 4095;

// Decodes list bytes as UTF-8 (invalid sequences become U+FFFD). A result of 4095
// UTF-16 code units or more is cut to 4095 (a character that would straddle the
// limit is left out whole) and the warning box "Too long: "
// "<value>" (caption "Warning") is shown, naming the whole decoded value. Returns
// its own string, so any thread may call it; throws nothing unless the box
// handler does.
std::string FromUtf8(std::string_view bytes);

// Encodes text as UTF-8 for requests and scripts. A result of 4095 bytes or more is
// cut to at most 4095 bytes at a character boundary, with the same warning naming
// the whole text. Any thread; throws nothing unless the box handler does.
std::string ToUtf8(std::string_view text);

// The launcher's folder + the folder part of `game_exe` (up to and including its
// last "\", "/" or ":") + `file_name`: where data.dat and ULang.dat live, beside the
// game's executable. Any thread.
std::string PathBesideGame(std::string_view game_exe, std::string_view file_name);
