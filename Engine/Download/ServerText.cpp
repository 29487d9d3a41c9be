/*
 * Walks the bytes piece by piece. Utf8Sequence decodes the sequence at the current position, and
 * PrintableText keeps it, escapes it or stops at the limit. A byte that starts no valid sequence
 * is escaped alone, and decoding resumes at the next byte.
 */
#include "Engine/Download/ServerText.h"

#include <cstdint>
#include <cstdio>

namespace {

// The length of the well-formed UTF-8 sequence at `at` and its code point, or 0
// when the bytes there are not one (overlong forms and surrogates included).
std::size_t Utf8Sequence(std::string_view bytes, std::size_t at, char32_t& code_point) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  char32_t value = 0;
  char32_t smallest = 0;
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, smallest = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the input is refused here, before the loop could read past
  // it.
  if (at + length > bytes.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC gives 0x2, 0x82, then 0x20AC.
    value = value << 6 | (byte(at + i) & 0x3F);
  }
  // E0 80 80 passes the byte checks but yields 0, below 0x800, so it is refused as overlong.
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  code_point = value;
  return length;
}

bool ReordersText(char32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

}  // namespace

std::string PrintableText(std::string_view bytes, std::size_t limit) {
  std::string shown;
  std::size_t at = 0;
  while (at < bytes.size()) {
    char32_t c = 0;
    const std::size_t length = Utf8Sequence(bytes, at, c);
    std::string piece;
    char escape[16];
    if (length == 0 || (c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(bytes[at]));
      piece = escape;
    } else if ((c >= 0x80 && c <= 0x9F) || ReordersText(c)) {
      std::snprintf(escape, sizeof escape, "\\u{%04X}", static_cast<unsigned>(c));
      piece = escape;
    } else {
      piece = bytes.substr(at, length);
    }
    // A piece goes in whole or not at all: at 598 of 600, a four-character escape ends the loop.
    if (shown.size() + piece.size() > limit) break;
    shown += piece;
    at += length == 0 ? 1 : length;
  }
  const std::size_t left_out = bytes.size() - at;
  if (left_out > 0) shown += "\n[" + std::to_string(left_out) + (left_out == 1 ? " more byte" : " more bytes") + " not shown]";
  return shown;
}
