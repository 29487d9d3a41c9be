// The plain-form list scanner. It reads the text twice: a first pass only checks
// that the whole text is plain (so that nothing is visited for a list the tree
// reader would refuse), the second visits the children. Neither pass writes to
// the text or copies it; an attribute value is decoded only when it holds an
// entity or a tab or line end, into one reused string.
#include "Engine/List/PlainListScanner.h"

#include <limits>
#include <string>
#include <vector>

namespace {

// pugixml's whitespace (the text holds no CR: its lines end with LF).
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Names of ASCII letters, digits, '_', ':', '-' and '.', the first no digit, '-'
// or '.': a subset of what pugixml takes as a name, so that a name ends where
// pugixml's ends whenever the character after it is one the scanner accepts there.
bool IsNameStart(char c) {
  const auto lower = static_cast<unsigned char>(c | 0x20);
  return (lower >= 'a' && lower <= 'z') || c == '_' || c == ':';
}
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

constexpr struct {
  std::string_view name;
  char value;
} kNamedEntities[] = {{"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};

// Reads the entity at `text[at]` ('&'): its length and the code point or byte it
// stands for. Nothing for an entity the scanner does not read: an unknown name,
// "&X" forms pugixml leaves as they are, a zero, a surrogate or a code point past
// U+10FFFF.
struct Entity {
  std::size_t length = 0;
  char32_t code = 0;
};
std::optional<Entity> ReadEntity(std::string_view text, std::size_t at) {
  const std::string_view rest = text.substr(at + 1);
  for (const auto& named : kNamedEntities)
    if (rest.starts_with(named.name)) return Entity{named.name.size() + 1, static_cast<char32_t>(named.value)};
  if (!rest.starts_with('#')) return std::nullopt;
  const bool hex = rest.size() > 1 && rest[1] == 'x';
  std::size_t i = hex ? 2 : 1;
  const std::size_t first_digit = i;
  std::uint32_t code = 0;
  for (; i < rest.size() && rest[i] != ';'; ++i) {
    const char c = rest[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f') digit = (c | 0x20) - 'a' + 10;
    if (digit < 0) return std::nullopt;
    code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
    if (code > 0x10FFFF) return std::nullopt;
  }
  if (i == rest.size() || i == first_digit) return std::nullopt;
  if (code == 0 || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
  return Entity{i + 2, code};
}

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Whether an attribute's raw value (between its quotes) is one the scanner
// decodes: no '<', no control character but tab and line end, and every '&'
// an entity ReadEntity reads. Sets `plain` when the value needs no decoding.
bool IsReadableValue(std::string_view raw, bool& plain) {
  plain = true;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '&') {
      const std::optional<Entity> entity = ReadEntity(raw, i);
      if (!entity) return false;
      i += entity->length - 1;
      plain = false;
    } else if (c == '\t' || c == '\n') {
      plain = false;
    } else if (c == '<' || (static_cast<unsigned char>(c) < 0x20)) {
      return false;
    }
  }
  return true;
}

// A raw value decoded as pugixml decodes attributes by default: entities and
// character references replaced, each tab and line end (not one written as a
// reference) becoming a space.
void DecodeValue(std::string_view raw, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '&') {
      const Entity entity = *ReadEntity(raw, i);
      AppendUtf8(out, entity.code);
      i += entity.length - 1;
    } else {
      out += c == '\t' || c == '\n' ? ' ' : c;
    }
  }
}

struct RawAttribute {
  std::string_view name;
  std::string_view raw;
  bool plain = true;
};

class PlainElement final : public ListElement {
 public:
  bool IsElement() const override { return true; }
  std::string_view Name() const override { return name_; }
  std::optional<std::string_view> Attribute(const char* name) const override {
    for (const RawAttribute& attribute : attributes_) {
      if (attribute.name != name) continue;
      if (attribute.plain) return attribute.raw;
      DecodeValue(attribute.raw, decoded_);
      return std::string_view(decoded_);
    }
    return std::nullopt;
  }
  std::uint64_t UnsignedAttribute(const char* name) const override {
    const std::optional<std::string_view> value = Attribute(name);
    return value ? UnsignedValue(*value) : 0;
  }

  void Start(std::string_view name) {
    name_ = name;
    attributes_.clear();
  }
  void Add(const RawAttribute& attribute) { attributes_.push_back(attribute); }

 private:
  std::string_view name_;
  std::vector<RawAttribute> attributes_;
  mutable std::string decoded_;
};

enum class TagEnd { Empty, Open };

// Reads the text once; visits the children when `visit` is set. False as soon as
// something is not plain.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  // The children the last run found.
  std::size_t Children() const { return children_; }

  bool Run(const ListElementVisitor* visit) {
    at_ = 0;
    children_ = 0;
    // The declaration, only as the very first thing.
    if (text_.starts_with("<?xml") && text_.size() > 5 && IsSpace(text_[5])) {
      const std::size_t end = text_.find("?>", 5);
      if (end == std::string_view::npos || HoldsZero(5, end)) return false;
      at_ = end + 2;
    }
    if (!SkipMisc() || !StartsWithElement()) return false;
    std::string_view root;
    TagEnd root_end{};
    // Only a list of files is read here; the tree reader says what any other
    // document is.
    if (!ReadTag(root, root_end) || root != "files") return false;
    if (root_end == TagEnd::Open) {
      for (;;) {
        if (!SkipMisc()) return false;
        if (Rest().starts_with("</")) break;
        if (!StartsWithElement()) return false;
        std::string_view name;
        TagEnd end{};
        if (!ReadTag(name, end) || end != TagEnd::Empty || name == "timestamp") return false;
        ++children_;
        if (visit) (*visit)(element_);
      }
      at_ += 2;
      if (!Rest().starts_with(root)) return false;
      at_ += root.size();
      while (at_ < text_.size() && IsSpace(text_[at_])) ++at_;
      if (at_ == text_.size() || text_[at_] != '>') return false;
      ++at_;
    }
    return SkipMisc() && at_ == text_.size();
  }

 private:
  std::string_view Rest() const { return text_.substr(at_); }
  bool StartsWithElement() const { return at_ + 1 < text_.size() && text_[at_] == '<' && IsNameStart(text_[at_ + 1]); }

  // Whether text_[from, to) holds a zero byte: a list's text ends at its first, so
  // bytes that still hold one are not its text.
  bool HoldsZero(std::size_t from, std::size_t to) const {
    return text_.substr(from, to - from).find('\0') != std::string_view::npos;
  }

  // Whitespace and comments. False for an unclosed comment.
  bool SkipMisc() {
    for (;;) {
      while (at_ < text_.size() && IsSpace(text_[at_])) ++at_;
      if (!Rest().starts_with("<!--")) return true;
      const std::size_t end = text_.find("-->", at_ + 4);
      if (end == std::string_view::npos || HoldsZero(at_ + 4, end)) return false;
      at_ = end + 3;
    }
  }

  std::string_view ReadName() {
    const std::size_t start = at_;
    while (at_ < text_.size() && IsNameChar(text_[at_])) ++at_;
    return text_.substr(start, at_ - start);
  }

  // A start tag at `at_` ('<' and a name start), into `element_`.
  bool ReadTag(std::string_view& name, TagEnd& end) {
    ++at_;
    name = ReadName();
    element_.Start(name);
    for (;;) {
      if (at_ == text_.size()) return false;
      // After the name or a value: whitespace, "/>" or ">".
      if (!IsSpace(text_[at_])) {
        if (Rest().starts_with("/>")) {
          at_ += 2;
          end = TagEnd::Empty;
          return true;
        }
        if (text_[at_] != '>') return false;
        ++at_;
        end = TagEnd::Open;
        return true;
      }
      while (at_ < text_.size() && IsSpace(text_[at_])) ++at_;
      if (at_ == text_.size()) return false;
      if (!IsNameStart(text_[at_])) continue;  // "/>", ">" or something to refuse
      RawAttribute attribute;
      attribute.name = ReadName();
      while (at_ < text_.size() && IsSpace(text_[at_])) ++at_;
      if (at_ == text_.size() || text_[at_] != '=') return false;
      ++at_;
      while (at_ < text_.size() && IsSpace(text_[at_])) ++at_;
      if (at_ == text_.size() || (text_[at_] != '"' && text_[at_] != '\'')) return false;
      const char quote = text_[at_++];
      const std::size_t close = text_.find(quote, at_);
      if (close == std::string_view::npos) return false;
      attribute.raw = text_.substr(at_, close - at_);
      if (!IsReadableValue(attribute.raw, attribute.plain)) return false;
      element_.Add(attribute);
      at_ = close + 1;
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::size_t children_ = 0;
  PlainElement element_;
};

}  // namespace

bool ScanPlainList(std::string_view text, const ListElementVisitor& visit,
                   const std::function<void(std::size_t)>& count) {
  Scanner scanner(text);
  if (!scanner.Run(nullptr)) return false;
  if (count) count(scanner.Children());
  scanner.Run(&visit);
  return true;
}

std::uint64_t UnsignedValue(std::string_view value) {
  std::size_t i = 0;
  while (i < value.size() && (IsSpace(value[i]) || value[i] == '\r')) ++i;
  const bool negative = i < value.size() && value[i] == '-';
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) ++i;
  const bool hex = value.substr(i).starts_with("0x") || value.substr(i).starts_with("0X");
  if (hex) i += 2;
  while (i < value.size() && value[i] == '0') ++i;
  constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();
  const unsigned base = hex ? 16 : 10;
  std::uint64_t result = 0;
  bool overflow = false;
  for (; i < value.size(); ++i) {
    const char c = value[i];
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
      digit = static_cast<unsigned>((c | 0x20) - 'a' + 10);
    } else {
      break;
    }
    if (result > (kLargest - digit) / base) overflow = true;
    result = result * base + digit;
  }
  if (negative) return 0;
  return overflow ? kLargest : result;
}
