#pragma once
// The language pieces that do not need a window: the message table of a language
// from the string resources, the language choice file ULang.dat, and the status
// suffix kept across a language change. Pure functions over their inputs; any
// thread; nothing here throws unless it says so.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Framework/Resources.h"

// The three languages: numbers and the first string identifier of their block.
inline constexpr std::int32_t kEnglish = 0;
inline constexpr std::int32_t kPortuguese = 100;
inline constexpr std::int32_t kSpanish = 200;
// Entries 0 to 20 make a complete table.
inline constexpr std::size_t kMessageCount = 21;

// Strings `language`, `language` + 1, ... of `resources` up to the first empty or
// missing one.
std::vector<std::string> LanguageMessages(const platform::ResourceBundle& resources, std::int32_t language);

// The font face that entry 0 names: the text after its first "|", or the whole
// entry without one.
std::string FontFaceOfEntry(std::string_view entry0);
// The font resource that entry 0 names: the text before its first "|", or empty.
std::string FontResourceOfEntry(std::string_view entry0);

// The lines of a text file as the class library's list loader reads them: a UTF-8
// or UTF-16 (either byte order) byte-order mark is recognised, other bytes are
// UTF-8; lines end at CR, LF or CR LF; a final line end adds no empty line.
std::vector<std::string> TextFileLines(std::span<const std::uint8_t> bytes);

// The language number in ULang.dat's bytes: exactly one line holding an integer
// (optional leading blanks and sign, decimal digits, 32-bit range). Empty otherwise.
std::optional<std::int32_t> ParseLanguageFile(std::span<const std::uint8_t> bytes);

// ULang.dat's bytes for `language`: the decimal number and CR LF.
std::string LanguageFileText(std::int32_t language);

// The status suffix of a caption that shows message -tag followed by a path: the
// caption without its first n characters (UTF-16 units, as the caption counts
// them), n being the length of `old_message`. Empty when the caption is shorter.
std::string StatusSuffix(std::string_view caption, std::string_view old_message);
