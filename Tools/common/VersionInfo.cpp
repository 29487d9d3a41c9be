/*
 * Turns the nested binary blocks of a version resource into a tree of VersionNode values and back,
 * and reads or replaces single strings in that tree. Parsing recurses from the root, each node
 * handing the rest of its own bytes to the next child; writing recurses the same way and fills in
 * each length once the children are out. To change a string, parse, set it in the tree and
 * serialize again: lengths are not kept in the tree, so they are worked out anew from the
 * contents.
 */
#include "Tools/common/VersionInfo.h"

#include "Framework/Exception.h"
#include "Platform/Text.h"

namespace packsmith {
namespace {

// Rounds up to a multiple of 4: 38 becomes 40, and 40 stays 40.
std::size_t Align4(std::size_t at) { return (at + 3) & ~std::size_t{3}; }

// Little-endian: the bytes 34 12 (hex) read as 0x1234. There is no bounds check here, so the
// caller makes sure that at + 1 is inside.
std::uint16_t Get16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::size_t value) {
  b[at] = static_cast<std::uint8_t>(value);
  b[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// The node at the start of `bytes`, whose length the node states.
VersionNode ParseNode(std::span<const std::uint8_t> bytes, int depth) {
  if (depth > 8) throw platform::Exception("version information nested deeper than 8");
  if (bytes.size() < 6) throw platform::Exception("version information ends inside a node's header");
  const std::size_t length = Get16(bytes, 0), value_length = Get16(bytes, 2);
  // A length below 6 could not cover the header. Refusing it also guarantees that the caller's
  // loop over children moves forward.
  if (length < 6 || length > bytes.size()) throw platform::Exception("a version information node runs past its parent");
  const std::span<const std::uint8_t> node = bytes.first(length);
  VersionNode out;
  out.text = Get16(node, 4) == 1;
  std::size_t at = 6;
  for (;; at += 2) {
    if (at + 2 > node.size()) throw platform::Exception("a version information key has no end");
    const char16_t c = static_cast<char16_t>(Get16(node, at));
    if (c == 0) break;
    out.key += c;
  }
  // Skips the key's final 0, then the padding. The root's 15-character key ends at 6 + 30 = 36, so
  // its value starts at Align4(38) = 40. Offsets count from the node's start, which agrees with
  // the whole block because children start at multiples of 4.
  at = Align4(at + 2);
  // Text values count UTF-16 units, byte values bytes.
  const std::size_t value_bytes = out.text ? value_length * 2 : value_length;
  if (value_bytes > 0) {
    if (at + value_bytes > node.size()) throw platform::Exception("a version information value runs past its node");
    out.value.assign(node.begin() + static_cast<std::ptrdiff_t>(at),
                     node.begin() + static_cast<std::ptrdiff_t>(at + value_bytes));
    at += value_bytes;
  }
  for (at = Align4(at); at < node.size(); at = Align4(at)) {
    VersionNode child = ParseNode(node.subspan(at), depth + 1);
    // The tree does not hold the child's length, so it is read again from the bytes; ParseNode has
    // already checked it against what remains.
    at += Get16(node, at);
    out.children.push_back(std::move(child));
  }
  return out;
}

// Padding before a node is written ahead of `start`, so it counts in the parent's length but not
// in the node's own.
void WriteNode(const VersionNode& node, std::vector<std::uint8_t>& out) {
  while (out.size() % 4 != 0) out.push_back(0);
  const std::size_t start = out.size();
  // Reserves the header. Its length field is filled last, as it covers the children too; offsets
  // are used since appending may move the buffer.
  out.resize(start + 6);
  Put16(out, start + 2, node.text ? node.value.size() / 2 : node.value.size());
  Put16(out, start + 4, node.text ? 1 : 0);
  for (const char16_t c : node.key) {
    out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  while (out.size() % 4 != 0) out.push_back(0);
  out.insert(out.end(), node.value.begin(), node.value.end());
  for (const VersionNode& child : node.children) WriteNode(child, out);
  const std::size_t length = out.size() - start;
  // The length field has 16 bits; a larger size would be cut off silently.
  if (length > 0xFFFF) throw platform::Exception("version information longer than 65535 bytes");
  Put16(out, start, length);
}

std::u16string Key(std::string_view text) { return std::u16string(text.begin(), text.end()); }

// The pointers lead into the tree and last only while the root's and StringFileInfo's child lists
// keep their size. Adding strings inside a table leaves them valid.
std::vector<VersionNode*> StringTables(VersionNode& root) {
  std::vector<VersionNode*> tables;
  for (VersionNode& child : root.children) {
    if (child.key != u"StringFileInfo") continue;
    for (VersionNode& table : child.children) tables.push_back(&table);
  }
  return tables;
}

}  // namespace

VersionNode ParseVersionInfo(std::span<const std::uint8_t> bytes) {
  VersionNode root = ParseNode(bytes, 0);
  if (root.key != u"VS_VERSION_INFO") throw platform::Exception("the version information's root is not VS_VERSION_INFO");
  return root;
}

std::vector<std::uint8_t> SerializeVersionInfo(const VersionNode& root) {
  std::vector<std::uint8_t> out;
  WriteNode(root, out);
  return out;
}

std::optional<std::string> VersionString(const VersionNode& root, std::string_view key) {
  // The cast lets one helper serve reading and writing; nothing is changed here. A later table is
  // searched when an earlier one lacks the key.
  for (VersionNode* table : StringTables(const_cast<VersionNode&>(root))) {
    for (const VersionNode& entry : table->children) {
      if (entry.key != Key(key)) continue;
      std::u16string text;
      for (std::size_t i = 0; i + 1 < entry.value.size(); i += 2) {
        const char16_t c = static_cast<char16_t>(entry.value[i] | (entry.value[i + 1] << 8));
        if (c == 0) break;
        text += c;
      }
      return platform::Utf16ToUtf8(text);
    }
  }
  return std::nullopt;
}

void SetVersionString(VersionNode& root, std::string_view key, std::string_view value) {
  const std::vector<VersionNode*> tables = StringTables(root);
  if (tables.empty()) throw platform::Exception("the version information holds no string table");
  std::vector<std::uint8_t> stored;
  for (const char16_t c : platform::Utf8ToUtf16(value)) {
    stored.push_back(static_cast<std::uint8_t>(c));
    stored.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  stored.push_back(0);
  stored.push_back(0);
  for (VersionNode* table : tables) {
    VersionNode* entry = nullptr;
    for (VersionNode& child : table->children) {
      if (child.key == Key(key)) entry = &child;
    }
    if (entry == nullptr) {
      entry = &table->children.emplace_back();
      entry->key = Key(key);
      entry->text = true;
    }
    entry->value = stored;
  }
}

}  // namespace packsmith
