/*
 * Turns resource strings, a table's entry 0, file bytes and captions into plain values.
 * ParseLanguageFile relies on TextFileLines for decoding and splitting, and reads back what
 * LanguageFileText writes. Input that does not fit gives an empty string, a shorter list or
 * nullopt.
 */
#include "Core/Languages.h"

#include <charconv>
#include <limits>

#include "Platform/Text.h"

std::vector<std::string> LanguageMessages(const platform::ResourceBundle& resources, std::int32_t language) {
  std::vector<std::string> texts;
  // The block carries no length, so the first gap ends it; text n is therefore the string numbered
  // `language` + n.
  for (std::int32_t id = language;; ++id) {
    const auto text = resources.FindString(id);
    if (!text || text->empty()) break;
    texts.push_back(*text);
  }
  return texts;
}

std::string FontFaceOfEntry(std::string_view entry0) {
  const std::size_t bar = entry0.find('|');
  return std::string(bar == std::string_view::npos ? entry0 : entry0.substr(bar + 1));
}

std::string FontResourceOfEntry(std::string_view entry0) {
  const std::size_t bar = entry0.find('|');
  return bar == std::string_view::npos ? std::string() : std::string(entry0.substr(0, bar));
}

std::vector<std::string> TextFileLines(std::span<const std::uint8_t> bytes) {
  std::string text;
  if (bytes.size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
    const bool little = bytes[0] == 0xFF;
    std::u16string units;
    // Starts after the two mark bytes; an odd last byte has no partner and is dropped.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      units += static_cast<char16_t>(little ? bytes[i] | (bytes[i + 1] << 8) : (bytes[i] << 8) | bytes[i + 1]);
    }
    text = platform::Utf16ToUtf8(units);
  } else {
    std::size_t start = 0;
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) start = 3;
    text.assign(reinterpret_cast<const char*>(bytes.data()) + start, bytes.size() - start);
  }
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
    // CR LF counts as one end, while a repeated end leaves an empty line: "a\r\n\r\nb" gives "a",
    // "", "b".
    if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
  }
  return lines;
}

std::optional<std::int32_t> ParseLanguageFile(std::span<const std::uint8_t> bytes) {
  const std::vector<std::string> lines = TextFileLines(bytes);
  if (lines.size() != 1) return std::nullopt;
  std::string_view line = lines.front();
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  // from_chars accepts a minus sign but no plus.
  if (!line.empty() && line.front() == '+') line.remove_prefix(1);
  if (line.empty()) return std::nullopt;
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value);
  // The error catches missing digits and overflow, the end pointer trailing characters: "100 " is
  // refused.
  if (error != std::errc() || end != line.data() + line.size()) return std::nullopt;
  return value;
}

std::string LanguageFileText(std::int32_t language) { return std::to_string(language) + "\r\n"; }

std::string StatusSuffix(std::string_view caption, std::string_view old_message) {
  const std::size_t cut = platform::Utf16Length(old_message);
  const std::string head = platform::TruncateToUtf16Units(caption, cut);
  // `cut` counts UTF-16 units, but the caption is sliced in bytes, hence head.size(). With message
  // "é" and caption "é: x", cut is 1, head is 2 bytes and ": x" remains.
  if (platform::Utf16Length(head) < cut) return {};
  return std::string(caption.substr(head.size()));
}
