#pragma once
// The names of a TrueType/OpenType font file, read from its 'name' table: what
// GDI calls the face (the family of name id 1) and the names a form may give it
// ("Family" and "Family Style" of the typographic names 16/17, the full name 4).
// Pure; any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

struct FontNames {
  std::string gdiFamily;           // name id 1 (UTF-8)
  std::vector<std::string> names;  // every name a label may use, as in the font
};

// Empty when `font` is no single font file with a readable 'name' table.
std::optional<FontNames> ReadFontNames(std::span<const std::uint8_t> font);

}  // namespace platform
