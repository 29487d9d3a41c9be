#pragma once
// Reads a list with a chosen reader and records everything the reading leaves:
// whether it was accepted, every field of the entries and of the launcher entry,
// the boxes shown and the exception thrown. Header-only, so that the fuzz target
// (which links only the program's units) compares the readers the way the tests do.
// Main thread (it replaces the message box handler while it reads).

#include <cstdint>
#include <span>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "Framework/Exception.h"
#include "Framework/MessageBox.h"
#include "Engine/List/FileListReader.h"
#include "Engine/List/ListElements.h"

struct ListOutcome {
  bool accepted = false;
  std::string exception;  // the text of the platform::Exception thrown, if any
  std::vector<std::string> boxes;  // caption: text
  std::vector<std::string> entries;  // every field of each entry, in the set's order
  std::string launcher;

  bool operator==(const ListOutcome&) const = default;
};

inline std::string DescribeEntry(const File& entry) {
  std::ostringstream out;
  out << (entry.critical ? "critical " : "") << (entry.once ? "once " : "") << '"' << entry.path << "\" md5=";
  for (const std::uint8_t byte : entry.hash) out << std::hex << int{byte} << ' ';
  out << std::dec << "size=" << entry.size << " timestamp=" << entry.timestamp;
  if (entry.length) out << " length=" << *entry.length;
  if (entry.sha256) {
    out << " sha256=";
    for (const std::uint8_t byte : *entry.sha256) out << std::hex << int{byte} << ' ';
  }
  return out.str();
}

// Reads `list` with `reader` into a set and launcher entry that already hold
// something, so that what a refusal leaves in place is compared too.
inline ListOutcome ReadWith(const std::vector<std::uint8_t>& list, ListReader reader) {
  ListOutcome outcome;
  std::vector<std::string> boxes;
  platform::MessageBoxHandler previous = platform::SetMessageBoxHandler([&](const platform::MessageBoxRequest& box) {
    boxes.push_back(box.caption + ": " + box.text);
  });
  FileSet entries;
  entries.insert(File(false, false, "stale.pak", "0123456789abcdef0123456789abcdef", 1, 0));
  File launcher(true, true, "stale.exe", "0123456789abcdef0123456789abcdef", 2, 3);
  try {
    outcome.accepted = ParseFileList(list, entries, launcher, reader);
  } catch (const platform::Exception& error) {
    outcome.exception = error.Message();
  }
  platform::SetMessageBoxHandler(std::move(previous));
  outcome.boxes = std::move(boxes);
  for (const File& entry : entries) outcome.entries.push_back(DescribeEntry(entry));
  outcome.launcher = DescribeEntry(launcher);
  return outcome;
}

// The children of `list`'s document element as the kept-list reader sees them
// (read from bytes it must not change): each node's kind, name and the attributes
// the launcher reads, then how the reading ended.
inline std::string DescribeElements(std::span<const std::uint8_t> list, ListReader reader) {
  std::ostringstream out;
  std::size_t announced = 0;
  std::size_t visited = 0;
  const ListReading reading = ReadListElements(
      list, reader,
      [&](const ListElement& node) {
        ++visited;
        out << (node.IsElement() ? "<" : "text <") << node.Name();
        for (const char* name : {"path", "hash", "size", "once", "timestamp", "length", "sha256"}) {
          if (const auto value = node.Attribute(name)) out << ' ' << name << "=\"" << *value << '"';
        }
        out << " size as number " << node.UnsignedAttribute("size") << ">\n";
      },
      [&](std::size_t children) { announced = children; });
  out << "outcome " << static_cast<int>(reading.outcome) << ' ' << reading.description;
  // The count told before the visits is the number visited.
  if (reading.outcome == ListReading::Outcome::Read && announced != visited) out << " miscounted";
  return out.str();
}

inline std::ostream& operator<<(std::ostream& out, const ListOutcome& outcome) {
  out << (outcome.accepted ? "accepted" : "refused");
  if (!outcome.exception.empty()) out << ", threw \"" << outcome.exception << '"';
  for (const std::string& box : outcome.boxes) out << "\n  box " << box;
  out << "\n  launcher " << outcome.launcher;
  for (const std::string& entry : outcome.entries) out << "\n  entry " << entry;
  return out;
}
