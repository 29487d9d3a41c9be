// Reading files.xml into the entry set and the launcher entry.
//
// The list's bytes become one text of lines joined with LF (a byte-order mark
// selects UTF-8 or UTF-16; without one the bytes are taken as UTF-8, the system's
// code page here), which pugixml parses with its default options. The document
// element's child nodes are the entries; a first child named `self` describes the
// launcher itself.

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Exception.h"
#include "Platform/ListedPaths.h"
#include "Platform/MessageBox.h"
#include "Platform/Text.h"
#include "Units/DownloaderThread/FileListReader.h"

namespace {

constexpr std::string_view kXmlErrorCaption = "Error in XML file!";

// Text of a list that starts with a UTF-16 byte-order mark, as UTF-8. A last odd
// byte becomes U+FFFD, as an unpaired surrogate does.
enum class ByteOrder { LittleEndian, BigEndian };
std::string DecodeUtf16(const std::uint8_t* data, std::size_t size, ByteOrder order) {
  std::u16string units;
  units.reserve(size / 2 + 1);
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const unsigned first = data[i];
    const unsigned second = data[i + 1];
    units += static_cast<char16_t>(order == ByteOrder::LittleEndian ? first | second << 8 : first << 8 | second);
  }
  if (size % 2 != 0) units += u'\uFFFD';
  return platform::Utf16ToUtf8(units);
}

// Turns the list's bytes into its text in place: byte-order mark handled, every
// line (ended by CR LF, LF or CR, or by the end of the list) followed by one LF,
// cut at the first zero byte (the text ends there). In place, because a list of
// 100,000 entries is 11 MB and the reader's peak memory counts every copy.
void MakeListText(std::vector<std::uint8_t>& list) {
  const std::size_t size = list.size();
  const std::uint8_t* data = list.data();
  if (size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))) {
    const ByteOrder order = data[0] == 0xFF ? ByteOrder::LittleEndian : ByteOrder::BigEndian;
    const std::string text = DecodeUtf16(data + 2, size - 2, order);
    list.assign(text.begin(), text.end());
  } else if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
    list.erase(list.begin(), list.begin() + 3);
  }

  std::size_t out = 0;
  for (std::size_t in = 0; in < list.size(); ++in) {
    if (list[in] == '\r') {
      if (in + 1 < list.size() && list[in + 1] == '\n') ++in;
      list[out++] = '\n';
    } else {
      list[out++] = list[in];
    }
  }
  list.resize(out);
  if (!list.empty() && list.back() != '\n') list.push_back('\n');
  const auto zero = std::find(list.begin(), list.end(), std::uint8_t{0});
  list.erase(zero, list.end());
}

// A value as valid UTF-8, for the texts of exceptions. Invalid sequences become
// U+FFFD, which is no hexadecimal digit either, so the checks judge it alike.
std::string Printable(const char* value) { return platform::Utf16ToUtf8(platform::Utf8ToUtf16(value)); }

std::uint64_t ParseTimestamp(const char* value) {
  // Read like "0x" + value by the class library's 64-bit integer conversion: hex
  // digits only, and a value that fits in 64 bits (leading zeros do not count).
  const auto invalid = [&] {
    return platform::Exception("'0x" + Printable(value) + "' is not a valid integer value");
  };
  if (*value == '\0') throw invalid();
  std::uint64_t result = 0;
  for (const char* c = value; *c != '\0'; ++c) {
    int digit = -1;
    if (*c >= '0' && *c <= '9') digit = *c - '0';
    if (*c >= 'a' && *c <= 'f') digit = *c - 'a' + 10;
    if (*c >= 'A' && *c <= 'F') digit = *c - 'A' + 10;
    if (digit < 0 || result > std::numeric_limits<std::uint64_t>::max() >> 4) throw invalid();
    result = result << 4 | static_cast<std::uint64_t>(digit);
  }
  return result;
}

// The optional `length` attribute: decimal digits only; anything else is read as
// absent, as an attribute this launcher did not know would be.
std::optional<std::uint64_t> ParseLength(const pugi::xml_attribute& attribute) {
  if (!attribute) return std::nullopt;
  const char* value = attribute.value();
  if (*value == '\0') return std::nullopt;
  std::uint64_t result = 0;
  for (const char* c = value; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(*c - '0');
    if (result > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    result = result * 10 + digit;
  }
  return result;
}

// The optional `sha256` attribute: exactly 64 hexadecimal digits (either case);
// anything else is read as absent, which a signed list refuses.
std::optional<std::array<std::uint8_t, 32>> ParseSha256(const pugi::xml_attribute& attribute) {
  if (!attribute) return std::nullopt;
  return ParseSha256Hex(attribute.value());
}

bool IsElementNamed(const pugi::xml_node& node, const char* name) {
  return node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0;
}

// False, after a box that names the path and why, when this system cannot write
// the entry as a file below the installation (a device name or a stream on
// Windows): the list's maker has to rename it.
bool IsWritableHere(const File& entry) {
  const std::optional<std::string> problem = platform::ListedPathProblem(entry.path);
  if (problem) platform::ShowMessageBox(*problem, "Invalid path", platform::MessageIcon::Error);
  return !problem;
}

File ReadLauncherEntry(const pugi::xml_node& node) {
  File entry;
  entry.path = FromUtf8(node.attribute("path").value());
  ParseHash(Printable(node.attribute("hash").value()), entry);
  const pugi::xml_attribute size = node.attribute("size");
  entry.size = size ? size.as_ullong() : std::numeric_limits<std::uint64_t>::max();
  entry.length = ParseLength(node.attribute("length"));
  entry.sha256 = ParseSha256(node.attribute("sha256"));
  // A launcher that would live outside the installation is never replaced.
  if (!IsContainedPath(entry.path) || !IsWritableHere(entry)) return File();
  return entry;
}

File ReadEntry(const pugi::xml_node& node) {
  File entry;
  entry.critical = std::strcmp(node.name(), "critical") == 0;
  entry.once = static_cast<bool>(node.attribute("once"));
  entry.path = FromUtf8(node.attribute("path").value());
  ParseHashPrefix(Printable(node.attribute("hash").value()), entry);
  entry.size = node.attribute("size").as_ullong();
  entry.length = ParseLength(node.attribute("length"));
  entry.sha256 = ParseSha256(node.attribute("sha256"));
  if (const pugi::xml_attribute timestamp = node.attribute("timestamp")) {
    entry.timestamp = ParseTimestamp(timestamp.value());
  }
  return entry;
}

// Whether a read entry belongs in the set. Entries outside the installation are
// never examined, created or fetched. An entry of size 0 is dropped too: the check
// stage reads size 0 as "found current" or as the end of its work, so such an
// entry would stop the check early, and no compressed file is 0 bytes long.
bool IsUsableEntry(const File& entry) {
  return IsContainedPath(entry.path) && entry.size != 0 && IsWritableHere(entry);
}

}  // namespace

bool ParseFileList(const std::vector<std::uint8_t>& list, FileSet& entries, File& launcher_entry) {
  return ParseFileList(std::vector<std::uint8_t>(list), entries, launcher_entry);
}

bool ParseFileList(std::vector<std::uint8_t>&& list, FileSet& entries, File& launcher_entry) {
  MakeListText(list);
  pugi::xml_document document;
  // Parsed in the list's own buffer; the document's texts point into it.
  const pugi::xml_parse_result parsed =
      document.load_buffer_inplace(list.data(), list.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) {
    platform::ShowMessageBox(parsed.description(), kXmlErrorCaption, platform::MessageIcon::Error);
    return false;
  }
  // find_node walks the tree without recursion, so deep nesting is harmless.
  const pugi::xml_node timestamp_element =
      document.find_node([](const pugi::xml_node& node) { return IsElementNamed(node, "timestamp"); });
  if (timestamp_element) {
    platform::ShowMessageBox("Invalid XML (contains <timestamp />)!", kXmlErrorCaption,
                             platform::MessageIcon::Error);
    return false;
  }

  pugi::xml_node cursor = document.document_element().first_child();
  if (IsElementNamed(cursor, "self")) {
    launcher_entry = ReadLauncherEntry(cursor);
    cursor = cursor.next_sibling();
  } else {
    launcher_entry = File();
  }

  entries.clear();
  for (; cursor; cursor = cursor.next_sibling()) {
    File entry = ReadEntry(cursor);
    // A path already in the set (in any letter case) keeps its first entry.
    if (IsUsableEntry(entry)) entries.insert(std::move(entry));
  }
  return true;
}
