#pragma once
// Bytes that this program did not write (a server's reply, a chunk of a broken
// stream) made fit for a message box or a terminal line. Any thread.

#include <cstddef>
#include <string>
#include <string_view>

// How much of such bytes a message shows, in characters of the shown text.
inline constexpr std::size_t kShownTextLimit = 600;

// `bytes` as text for a message: printable UTF-8 is kept as it is, and so are line
// feeds and tabs; every other byte is written as "\xNN" (other control characters,
// bytes that are not UTF-8) and C1 controls and the characters that reorder text
// (U+202A-U+202E, U+2066-U+2069) as "\u{NNNN}", so that binary data shows as
// escapes and nothing can change how the rest reads. Once the text reaches
// `limit` characters it is cut, never inside an escape or a character, and a last
// line says how many bytes were left out.
std::string PrintableText(std::string_view bytes, std::size_t limit = kShownTextLimit);
