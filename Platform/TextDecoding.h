#pragma once
// UTF-8 decoding shared by the text helpers and their platform-specific parts.

#include <cstddef>
#include <string_view>

namespace platform {

inline constexpr char32_t kReplacement = 0xFFFD;

// Decodes one character of `text` at `pos` and advances `pos` past it; invalid
// input yields U+FFFD and consumes one byte (or the maximal invalid prefix of a
// sequence). `pos` must lie inside `text`. Any thread; does not throw.
char32_t DecodeOne(std::string_view text, std::size_t& pos);

}  // namespace platform
