#pragma once
// A list's text and the children of its document element, read by the plain-form
// scanner when the list is plain and by pugixml otherwise, for the engine's list
// reader and for the kept list alike.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Engine/List/PlainListScanner.h"

// Turns the list's bytes into its text in place: byte-order mark handled (UTF-16
// becomes UTF-8; without a mark the bytes are taken as UTF-8), every line (ended by
// CR LF, LF or CR, or by the end of the list) followed by one LF, cut at the first
// zero byte. Pure; any thread.
void MakeListText(std::vector<std::uint8_t>& list);

// Which reader reads a list: the scanner whenever the list is plain, or always
// pugixml's tree (for comparing the two).
enum class ListReader { ScanWhenPlain, TreeOnly };

struct ListReading {
  enum class Outcome {
    Read,              // every child was visited
    Malformed,         // not well-formed XML; `description` is pugixml's reason
    TimestampElement,  // an element named `timestamp` anywhere
    NotAFileList,      // the document element is not `files`; `description` is its name
  };
  Outcome outcome = Outcome::Read;
  std::string description;
};

// The name of a list's document element. A release is always `files`: any other
// document (an error page a server or a proxy answered with status 200) is refused
// before one of its children is read as an entry.
inline constexpr const char* kListElementName = "files";

// How many children the document element has, told before the first is visited.
using ListChildCount = std::function<void(std::size_t)>;

// Makes `list` its text (MakeListText) and visits the children of its document
// element in order, none unless the whole list is readable and its document
// element is `files` (NotAFileList otherwise); `count`, when set,
// learns their number first. The tree reader parses in `list`'s own buffer.
// Rethrows what `visit` throws; throws std::bad_alloc. Any thread.
ListReading ReadListElements(std::vector<std::uint8_t>& list, ListReader reader, const ListElementVisitor& visit,
                             const ListChildCount& count = {});

// The same for a list that is not to be changed: a plain list is scanned where it
// lies; any other is copied first.
ListReading ReadListElements(std::span<const std::uint8_t> list, ListReader reader, const ListElementVisitor& visit,
                             const ListChildCount& count = {});
