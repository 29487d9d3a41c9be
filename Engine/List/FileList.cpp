// Reading files.xml into the entry set and the launcher entry.
//
// The list's bytes become one text of lines joined with LF (a byte-order mark
// selects UTF-8 or UTF-16; without one the bytes are taken as UTF-8, the system's
// code page here), read as pugixml reads it with its default options: by the
// plain-form scanner when the list is plain, by pugixml's tree otherwise. The
// document element's child nodes are the entries; a first child named `self`
// describes the launcher itself.

#include <algorithm>
#include <numeric>
#include <array>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Framework/Exception.h"
#include "Platform/ListedPaths.h"
#include "Framework/MessageBox.h"
#include "Platform/Text.h"
#include "Engine/Removal/DroppedFiles.h"
#include "Engine/List/FileListReader.h"
#include "Engine/List/ListElements.h"

namespace {

constexpr std::string_view kXmlErrorCaption = "Error in XML file!";
constexpr std::string_view kNoEntryText = "The list names no file of the game: it is not a release. Nothing was changed.";

// A value as valid UTF-8, for the texts of exceptions. Invalid sequences become
// U+FFFD, which is no hexadecimal digit either, so the checks judge it alike.
std::string Printable(std::string_view value) { return platform::Utf16ToUtf8(platform::Utf8ToUtf16(value)); }

// The refusal of a document whose element is `root`, not `files`; a long name is
// cut.
std::string NotAFileListText(std::string_view root) {
  constexpr std::size_t kShown = 64;
  std::string shown = Printable(root.substr(0, kShown));
  if (root.size() > kShown) shown += "...";
  return "The server's answer is not a list of files: its document element is <" + shown + ">, not <" +
         kListElementName + ">. Nothing was changed.";
}

std::uint64_t ParseTimestamp(std::string_view value) {
  // Read like "0x" + value by the class library's 64-bit integer conversion: hex
  // digits only, and a value that fits in 64 bits (leading zeros do not count).
  const auto invalid = [&] {
    return platform::Exception("'0x" + Printable(value) + "' is not a valid integer value");
  };
  if (value.empty()) throw invalid();
  std::uint64_t result = 0;
  for (const char c : value) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0 || result > std::numeric_limits<std::uint64_t>::max() >> 4) throw invalid();
    result = result << 4 | static_cast<std::uint64_t>(digit);
  }
  return result;
}

// The optional `length` attribute: decimal digits only; anything else is read as
// absent, as an attribute this launcher did not know would be.
std::optional<std::uint64_t> ParseLength(std::optional<std::string_view> value) {
  if (!value || value->empty()) return std::nullopt;
  std::uint64_t result = 0;
  for (const char c : *value) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (result > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    result = result * 10 + digit;
  }
  return result;
}

// The optional `sha256` attribute: exactly 64 hexadecimal digits (either case);
// anything else is read as absent, which a signed list refuses.
std::optional<std::array<std::uint8_t, 32>> ParseSha256(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  return ParseSha256Hex(*value);
}

// The optional `object` attribute: a plain relative address (IsPlainRelativeAddress);
// anything else is read as absent, so that the file is fetched by its path and a
// list can never send the launcher to another host or above the server address.
std::string ParseObject(std::optional<std::string_view> value) {
  if (!value || !IsPlainRelativeAddress(*value)) return std::string();
  return std::string(*value);
}

// An attribute's value, empty when there is none.
std::string_view ValueOf(const ListElement& element, const char* name) {
  return element.Attribute(name).value_or(std::string_view());
}

// False, after a box (when `boxes` shows them) that names the path and why, when
// this system cannot write the entry as a file below the installation (a device
// name or a stream on Windows): the list's maker has to rename it.
bool IsWritableHere(const File& entry, ListBoxes boxes) {
  const std::optional<std::string> problem = platform::ListedPathProblem(entry.path);
  if (problem && boxes == ListBoxes::Shown)
    platform::ShowMessageBox(*problem, "Invalid path", platform::MessageIcon::Error);
  return !problem;
}

// A listed text: decoded as the run reads it (cut, after a box, when too long), or
// as valid UTF-8 without a box.
std::string ListedText(std::string_view value, ListBoxes boxes) {
  return boxes == ListBoxes::Shown ? FromUtf8(value) : Printable(value);
}

// The one of `own_files` (from the first when `from` is 0, from the second when 1)
// that the entry's path names as the file system would, or nothing.
const std::string* OwnFileNamed(const File& entry, const std::vector<std::string>& own_files, std::size_t from) {
  if (own_files.size() <= from) return nullptr;
  const std::string path = NormalizedListedPath(entry.path);
  for (std::size_t i = from; i < own_files.size(); ++i) {
    const std::string own = NormalizedListedPath(own_files[i]);
    const bool same = platform::FileSystemNameCase() == platform::NameCase::Ignored
                          ? platform::CompareTextIgnoreCase(path, own) == 0
                          : path == own;
    if (same) return &own_files[i];
  }
  return nullptr;
}

// False, after a box that names the path and the file, when the entry would
// replace one of the launcher's own files: the lock, the stored time and the kept
// lists are the launcher's to write, and the update script is what it runs.
bool SparesOwnFiles(const File& entry, const std::vector<std::string>& own_files, std::size_t from,
                    std::string_view outcome, ListBoxes boxes) {
  const std::string* own = OwnFileNamed(entry, own_files, from);
  if (own != nullptr && boxes == ListBoxes::Shown) {
    platform::ShowMessageBox("\"" + entry.path + "\" names the launcher's own file \"" + *own + "\"; " +
                                 std::string(outcome),
                             "Invalid path", platform::MessageIcon::Error);
  }
  return own == nullptr;
}

File ReadLauncherEntry(const ListElement& node, ListBoxes boxes) {
  File entry;
  entry.path = ListedText(ValueOf(node, "path"), boxes);
  ParseHash(Printable(ValueOf(node, "hash")), entry);
  entry.size = node.Attribute("size") ? node.UnsignedAttribute("size") : std::numeric_limits<std::uint64_t>::max();
  entry.length = ParseLength(node.Attribute("length"));
  entry.sha256 = ParseSha256(node.Attribute("sha256"));
  entry.object = ParseObject(node.Attribute("object"));
  // A launcher that would live outside the installation is never replaced.
  if (!IsContainedPath(entry.path) || !IsWritableHere(entry, boxes)) return File();
  return entry;
}

File ReadEntry(const ListElement& node, ListBoxes boxes) {
  File entry;
  entry.critical = node.Name() == "critical";
  entry.once = node.Attribute("once").has_value();
  entry.path = ListedText(ValueOf(node, "path"), boxes);
  ParseHashPrefix(Printable(ValueOf(node, "hash")), entry);
  entry.size = node.UnsignedAttribute("size");
  entry.length = ParseLength(node.Attribute("length"));
  entry.sha256 = ParseSha256(node.Attribute("sha256"));
  entry.object = ParseObject(node.Attribute("object"));
  if (const std::optional<std::string_view> timestamp = node.Attribute("timestamp")) {
    entry.timestamp = ParseTimestamp(*timestamp);
    // A pattern no date can have reads as no timestamp: it never becomes the
    // stored time, and in the check it says nothing newer.
    if (!IsDateTime(entry.TimestampValue())) entry.timestamp = 0;
  }
  return entry;
}

// Whether a read entry belongs in the set. Entries outside the installation are
// never examined, created or fetched. An entry of size 0 is dropped too: the check
// stage reads size 0 as "found current" or as the end of its work, so such an
// entry would stop the check early, and no compressed file is 0 bytes long.
bool IsUsableEntry(const File& entry, ListBoxes boxes) {
  return IsContainedPath(entry.path) && entry.size != 0 && IsWritableHere(entry, boxes);
}

// The visitor of a list's children that reads each as the engine does and hands
// `visit` the launcher entry and every entry the engine installs.
ListElementVisitor EntryReader(const std::vector<std::string>& own_files, ListBoxes boxes,
                               const ListedEntryVisitor& visit) {
  return [&own_files, boxes, &visit, first = true](const ListElement& node) mutable {
    if (first) {
      first = false;
      if (node.IsElement() && node.Name() == "self") {
        File launcher = ReadLauncherEntry(node, boxes);
        // The launcher may be replaced under its own name, never under another of its files.
        if (!launcher.path.empty() &&
            !SparesOwnFiles(launcher, own_files, 1, "the launcher is not replaced", boxes))
          launcher = File();
        visit(node, std::move(launcher), ListedEntryKind::Launcher);
        return;
      }
    }
    File entry = ReadEntry(node, boxes);
    if (IsUsableEntry(entry, boxes) && SparesOwnFiles(entry, own_files, 0, "the entry is left out", boxes))
      visit(node, std::move(entry), ListedEntryKind::Installed);
  };
}

// Puts `entries` in FilePathLess order and keeps, of entries whose paths are equal
// but for letter case, the one listed first: the order and choice of a FileSet
// filled in list order. Sorts positions rather than entries, then moves each entry
// once, so that no second array of entries is held.
void SortKeepingFirst(std::vector<File>& entries) {
  const FilePathLess less;
  // A stable sort keeps entries of equal paths in list order: the first comes first.
  std::vector<std::uint32_t> order(entries.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return less(entries[a], entries[b]); });
  // Entry order[i] goes to place i, cycle by cycle.
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (order[i] == i) continue;
    File held = std::move(entries[i]);
    std::size_t place = i;
    while (order[place] != i) {
      const std::size_t from = order[place];
      entries[place] = std::move(entries[from]);
      order[place] = static_cast<std::uint32_t>(place);
      place = from;
    }
    entries[place] = std::move(held);
    order[place] = static_cast<std::uint32_t>(place);
  }
  const auto same_path = [&](const File& a, const File& b) { return !less(a, b) && !less(b, a); };
  entries.erase(std::unique(entries.begin(), entries.end(), same_path), entries.end());
}

// Whether `path` is already in the form NormalizedListedPath gives: "\" between
// folders, no "/", no empty or "." folder name. Pure.
bool IsNormalListedPath(std::string_view path) {
  std::size_t start = 0;
  while (true) {
    const std::size_t end = path.find_first_of("\\/", start);
    const std::string_view name = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (name.empty() || name == ".") return false;
    if (end == std::string_view::npos) return true;
    if (path[end] == '/') return false;
    start = end + 1;
  }
}

// Leaves out, of entries that name one file, all but the first in list order: the
// rule for a path repeated in another letter case. Two paths name one file when
// they differ only in their separators ("/" or "\") or in empty and "." folder
// names, or when one names the file by a short (8.3) alias of the other's long
// name (resolved only for entries whose path may hold an alias and exists).
// `entries` is in list order; a list whose paths are all in normal form and hold
// no alias is left as it is, without building a key for each entry.
void LeaveOutSecondNamesOfOneFile(std::vector<File>& entries) {
  std::vector<std::string> keys;
  const auto make_keys = [&] {
    if (!keys.empty()) return;
    keys.reserve(entries.size());
    for (const File& entry : entries) keys.push_back(NormalizedListedPath(entry.path));
  };
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!IsNormalListedPath(entries[i].path)) make_keys();
    std::optional<std::string> long_name = platform::LongNameOfListedPath(entries[i].path);
    if (!long_name) continue;
    make_keys();
    keys[i] = NormalizedListedPath(*long_name);
  }
  if (keys.empty()) return;
  const auto less = [&](std::uint32_t a, std::uint32_t b) { return platform::CompareTextIgnoreCase(keys[a], keys[b]) < 0; };
  std::vector<std::uint32_t> order(entries.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), less);
  std::vector<bool> later(entries.size(), false);
  for (std::size_t k = 1; k < order.size(); ++k)
    later[order[k]] = !less(order[k - 1], order[k]);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (later[i]) continue;
    if (kept != i) entries[kept] = std::move(entries[i]);
    ++kept;
  }
  entries.resize(kept);
}

}  // namespace

bool ReadFileList(std::vector<std::uint8_t>&& list, std::vector<File>& entries, File& launcher_entry,
                  ListReader reader, const std::vector<std::string>& own_files) {
  // Consumed here: the list's buffer is freed as soon as the entries are read.
  std::vector<std::uint8_t> text = std::move(list);
  std::vector<File> read;
  // The launcher entry is handed over only with an accepted list.
  File launcher;
  const ListedEntryVisitor take = [&](const ListElement&, File&& entry, ListedEntryKind kind) {
    if (kind == ListedEntryKind::Launcher) {
      launcher = std::move(entry);
    } else {
      read.push_back(std::move(entry));
    }
  };
  const ListReading reading = ReadListElements(
      text, reader, EntryReader(own_files, ListBoxes::Shown, take),
      // Room for every entry and the end marker the engine appends: growing would
      // hold the entries twice over for a moment.
      [&](std::size_t children) { read.reserve(children + 1); });
  std::vector<std::uint8_t>().swap(text);
  switch (reading.outcome) {
    case ListReading::Outcome::Malformed:
      platform::ShowMessageBox(reading.description, kXmlErrorCaption, platform::MessageIcon::Error);
      return false;
    case ListReading::Outcome::TimestampElement:
      platform::ShowMessageBox("Invalid XML (contains <timestamp />)!", kXmlErrorCaption,
                               platform::MessageIcon::Error);
      return false;
    case ListReading::Outcome::NotAFileList:
      platform::ShowMessageBox(NotAFileListText(reading.description), kXmlErrorCaption, platform::MessageIcon::Error);
      return false;
    case ListReading::Outcome::Read:
      break;
  }
  // A release lists the game's files. A list without one would have the run
  // remove every installed file and call the game up to date: it is refused, and
  // the caller's set and launcher entry stay as they were.
  if (read.empty()) {
    platform::ShowMessageBox(kNoEntryText, kXmlErrorCaption, platform::MessageIcon::Error);
    return false;
  }
  launcher_entry = std::move(launcher);
  // A path already listed (in any letter case, or by its short alias) keeps its
  // first entry.
  LeaveOutSecondNamesOfOneFile(read);
  SortKeepingFirst(read);
  entries = std::move(read);
  return true;
}

ListReading ReadListedEntries(std::span<const std::uint8_t> list, const std::vector<std::string>& own_files,
                              const ListedEntryVisitor& visit, const ListChildCount& count) {
  return ReadListElements(list, ListReader::ScanWhenPlain, EntryReader(own_files, ListBoxes::Quiet, visit), count);
}

bool ParseFileList(const std::vector<std::uint8_t>& list, FileSet& entries, File& launcher_entry, ListReader reader) {
  return ParseFileList(std::vector<std::uint8_t>(list), entries, launcher_entry, reader);
}

bool ParseFileList(std::vector<std::uint8_t>&& list, FileSet& entries, File& launcher_entry, ListReader reader) {
  std::vector<File> read;
  if (!ReadFileList(std::move(list), read, launcher_entry, reader)) return false;
  entries.clear();
  entries.insert(std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
  return true;
}
