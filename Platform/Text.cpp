/*
 * Converts between UTF-8 and UTF-16 and measures or cuts UTF-8 by its UTF-16 length. The functions
 * that read UTF-8 step through it with DecodeOne, which moves the position on by at least one byte
 * per call, so their loops end on malformed input too. A character from U+10000 up counts as two
 * units, any other as one.
 */
#include "Platform/Text.h"

#include <cstdint>

#include "Platform/TextDecoding.h"

namespace platform {

char32_t DecodeOne(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  int length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  // 80 to BF are continuation bytes, C0 and C1 could only begin overlong forms, and F5 up would
  // pass U+10FFFF, so none of them may lead.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    ++pos;
    return kReplacement;
  }
  std::size_t i = pos + 1;
  for (int k = 1; k < length; ++k, ++i) {
    if (i >= text.size() || (byte(i) & 0xC0) != 0x80) {
      // The offending byte is left for the next call: E2 41 gives U+FFFD, then A.
      pos = i;
      return kReplacement;
    }
    // For E2 82 AC the value goes from 2 to 0x82 to 0x20AC.
    value = (value << 6) | (byte(i) & 0x3F);
    // Reject overlong forms and surrogates as early as the second byte allows.
    if (k == 1) {
      const bool overlong = (length == 3 && lead == 0xE0 && byte(i) < 0xA0) ||
                            (length == 4 && lead == 0xF0 && byte(i) < 0x90);
      const bool too_high = length == 4 && lead == 0xF4 && byte(i) > 0x8F;
      const bool surrogate = length == 3 && lead == 0xED && byte(i) > 0x9F;
      if (overlong || too_high || surrogate) {
        // The second byte is not consumed, so ED A0 80 yields three U+FFFD in all.
        pos = i;
        return kReplacement;
      }
    }
  }
  pos = i;
  return value < minimum ? kReplacement : value;
}

namespace {

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t c = DecodeOne(utf8, pos);
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600 after the subtraction, which splits into D83D and DE00.
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // Only this unit is replaced; the one after it is examined on its own.
      c = kReplacement;
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::size_t Utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  for (std::size_t pos = 0; pos < utf8.size();) units += DecodeOne(utf8, pos) >= 0x10000 ? 2 : 1;
  return units;
}

std::string TruncateToUtf16Units(std::string_view utf8, std::size_t units) {
  std::size_t used = 0;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    std::size_t next = pos;
    const std::size_t width = DecodeOne(utf8, next) >= 0x10000 ? 2 : 1;
    // A surrogate pair is never split: with 2 units, "a" followed by U+1F600 is cut to "a", and
    // with 3 both fit.
    if (used + width > units) break;
    used += width;
    pos = next;
  }
  return std::string(utf8.substr(0, pos));
}

}  // namespace platform
