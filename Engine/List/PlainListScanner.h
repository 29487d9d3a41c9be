#pragma once
// Reading a list's elements one by one straight from its text, without building a
// tree, for the plain form a server sends:
//   an optional XML declaration first, comments and whitespace, one document
//   element named `files` (attributes allowed) whose children are empty elements with
//   attributes (`<self .../>`, `<normal .../>`), comments and whitespace between
//   them, the closing tag, then only comments and whitespace.
// Anything else (a DOCTYPE, CDATA, text, nested elements, a processing
// instruction, a `timestamp` element, an entity or character the scanner is not
// sure to read as pugixml does, any syntax error) makes it give up without
// visiting anything: the caller then reads the list with pugixml. Whatever it
// accepts, it reads exactly as pugixml's default options read it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

// One child node of a list's document element, whichever reader found it.
class ListElement {
 public:
  // False for a node that is no element (text a tree reader found between
  // elements); such a node has an empty name and no attributes.
  virtual bool IsElement() const = 0;
  virtual std::string_view Name() const = 0;
  // The decoded value of the first attribute called `name` (exact letter case);
  // nothing when there is none. The view lives until the next call on this
  // element.
  virtual std::optional<std::string_view> Attribute(const char* name) const = 0;
  // The first attribute called `name` read as pugixml's as_ullong reads it: 0 when
  // absent.
  virtual std::uint64_t UnsignedAttribute(const char* name) const = 0;

 protected:
  ~ListElement() = default;
};

using ListElementVisitor = std::function<void(const ListElement&)>;

// Whether `text` (a list's text: UTF-8, lines ended by LF) is in the plain form.
// When it is, `count` (when set) learns the number of children of the document
// element, then `visit` is called for each in order, after the whole text was
// checked; when it is not, neither is called. Rethrows what they throw. Any
// thread.
bool ScanPlainList(std::string_view text, const ListElementVisitor& visit,
                   const std::function<void(std::size_t)>& count = {});

// `value` read as pugixml reads an unsigned 64-bit attribute: leading whitespace
// skipped, an optional sign (a minus gives 0 unless the number is 0), decimal
// digits or "0x"/"0X" and hexadecimal digits, reading up to the first other
// character; a number too large gives the largest value. Pure; any thread.
std::uint64_t UnsignedValue(std::string_view value);
