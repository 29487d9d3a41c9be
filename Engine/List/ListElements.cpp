// A list's text, and its elements read by the scanner or by pugixml.
#include "Engine/List/ListElements.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "Platform/Text.h"

namespace {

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

bool IsElementNamed(const pugi::xml_node& node, const char* name) {
  return node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0;
}

// A node of pugixml's tree as a list element.
class TreeElement final : public ListElement {
 public:
  explicit TreeElement(pugi::xml_node node) : node_(node) {}
  bool IsElement() const override { return node_.type() == pugi::node_element; }
  std::string_view Name() const override { return node_.name(); }
  std::optional<std::string_view> Attribute(const char* name) const override {
    const pugi::xml_attribute attribute = node_.attribute(name);
    if (!attribute) return std::nullopt;
    return std::string_view(attribute.value());
  }
  std::uint64_t UnsignedAttribute(const char* name) const override { return node_.attribute(name).as_ullong(); }

 private:
  pugi::xml_node node_;
};

std::string_view AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

// In place, because a list of 100,000 entries is 11 MB and the reader's peak
// memory counts every copy.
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

ListReading ReadListElements(std::vector<std::uint8_t>& list, ListReader reader, const ListElementVisitor& visit,
                             const ListChildCount& count) {
  MakeListText(list);
  if (reader == ListReader::ScanWhenPlain && ScanPlainList(AsText(list), visit, count)) return {};

  pugi::xml_document document;
  // Parsed in the list's own buffer; the document's texts point into it.
  const pugi::xml_parse_result parsed =
      document.load_buffer_inplace(list.data(), list.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) return {ListReading::Outcome::Malformed, parsed.description()};
  // find_node walks the tree without recursion, so deep nesting is harmless.
  if (document.find_node([](const pugi::xml_node& node) { return IsElementNamed(node, "timestamp"); }))
    return {ListReading::Outcome::TimestampElement, {}};
  if (std::strcmp(document.document_element().name(), kListElementName) != 0)
    return {ListReading::Outcome::NotAFileList, document.document_element().name()};
  if (count) {
    std::size_t children = 0;
    for (pugi::xml_node node = document.document_element().first_child(); node; node = node.next_sibling()) ++children;
    count(children);
  }
  for (pugi::xml_node node = document.document_element().first_child(); node; node = node.next_sibling())
    visit(TreeElement(node));
  return {};
}

ListReading ReadListElements(std::span<const std::uint8_t> list, ListReader reader, const ListElementVisitor& visit,
                             const ListChildCount& count) {
  // A plain list holds no byte-order mark, CR or zero byte, so its text is its
  // bytes (but for a last LF, which changes nothing the scanner reads).
  if (reader == ListReader::ScanWhenPlain && ScanPlainList(AsText(list), visit, count)) return {};
  std::vector<std::uint8_t> copy(list.begin(), list.end());
  return ReadListElements(copy, reader, visit, count);
}
