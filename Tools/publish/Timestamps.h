#pragma once
// Timestamps of a republish.
//
// A timestamp is the number of seconds since 1970-01-01 00:00 UTC as an IEEE-754
// double (with its fraction), written in the list as the 16 upper-case hexadecimal
// digits of the double's 64-bit pattern. A file whose path and content are those of
// the earlier list keeps its earlier timestamp; a changed or new file gets the
// publishing time, or, should the clock be behind the earlier list, the next double
// above the earlier list's newest timestamp. Players whose stored time is the
// earlier newest timestamp thus fetch exactly the changed and new files.

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <optional>
#include <string>

#include <pugixml.hpp>

namespace publish {

class EarlierList {
 public:
  // Reads `list_file`, an earlier files.xml of this tool; an absent file gives an
  // empty list. Throws PublishError when the file exists but cannot be read or is
  // not a file list. Main thread.
  static EarlierList Read(const std::filesystem::path& list_file);

  // The earlier timestamp (64-bit pattern) of `listed` when its digest was `md5`
  // (lower-case hexadecimal), else the timestamp for changed files.
  std::uint64_t TimestampFor(const std::string& listed, const std::string& md5) const;

  // What the earlier list said of the .bz2 copy at `relative` ("/" separated; the
  // launcher's copy under its file name), or nothing when it listed no such copy.
  struct Copy {
    std::string md5;        // lower-case hexadecimal
    std::uint64_t size = 0;    // length of the .bz2 copy
    std::uint64_t length = 0;  // uncompressed length
    std::string sha256;     // lower-case hexadecimal; empty when the list carried none
  };
  std::optional<Copy> CopyAt(const std::string& relative) const;

  // The object addresses (ObjectAddress's form only) the earlier list named: a
  // republish keeps them for players and caches that still hold that list.
  const std::set<std::string>& Objects() const { return objects_; }

  // The timestamp that changed and new files get in this publish.
  std::uint64_t ChangedTimestamp() const { return changed_; }

 private:
  void ReadCopy(const pugi::xml_node& node);

  struct Entry {
    std::string md5{};
    std::uint64_t timestamp = 0;
  };
  std::map<std::string, Entry> entries_;  // by listed path, exact bytes
  std::map<std::string, Copy> copies_;    // by relative path of the copy
  std::set<std::string> objects_;
  std::uint64_t changed_ = 0;
};

// The 16 upper-case hexadecimal digits of a timestamp's 64-bit pattern.
std::string TimestampDigits(std::uint64_t timestamp);

}  // namespace publish
