#pragma once
// Text inside the program is UTF-8 in std::string. The limits that the launcher's
// formats count in UTF-16 code units are still counted in UTF-16 code units, with
// these helpers.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Decodes UTF-8; every invalid or truncated sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);

// Encodes UTF-16 as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// Number of UTF-16 code units that `utf8` needs (after the decoding above).
std::size_t Utf16Length(std::string_view utf8);

// The longest prefix of `utf8` that needs at most `units` UTF-16 code units, cut at
// a character boundary.
std::string TruncateToUtf16Units(std::string_view utf8, std::size_t units);

// Compares two texts without regard to letter case, with the collation of the
// user's locale (LC_COLLATE/LC_CTYPE from the environment, C.UTF-8 when that is not
// a UTF-8 locale). Texts equal but for case compare equal. Returns <0, 0 or >0.
// Any thread.
int CompareTextIgnoreCase(std::string_view a, std::string_view b);

// Ordering of texts by CompareTextIgnoreCase, for ordered containers.
struct TextLessIgnoreCase {
  bool operator()(const std::string& a, const std::string& b) const { return CompareTextIgnoreCase(a, b) < 0; }
};

}  // namespace platform
