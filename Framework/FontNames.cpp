#include "Framework/FontNames.h"

#include <map>

#include "Platform/Text.h"

namespace platform {
namespace {

std::uint32_t Read16(std::span<const std::uint8_t> data, std::size_t at) {
  return at + 2 <= data.size() ? (std::uint32_t{data[at]} << 8) | data[at + 1] : 0;
}

std::uint32_t Read32(std::span<const std::uint8_t> data, std::size_t at) {
  return (Read16(data, at) << 16) | Read16(data, at + 2);
}

// UTF-16 big-endian, as font name tables store names, to UTF-8.
std::string FromUtf16Be(std::span<const std::uint8_t> bytes) {
  std::u16string units;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) units += static_cast<char16_t>(Read16(bytes, i));
  return Utf16ToUtf8(units);
}

}  // namespace

std::optional<FontNames> ReadFontNames(std::span<const std::uint8_t> font) {
  const std::uint32_t version = Read32(font, 0);
  // TrueType outlines (0x00010000, 'true') or CFF ('OTTO'); collections are not read.
  if (version != 0x00010000 && version != 0x4F54544F && version != 0x74727565) return std::nullopt;
  const std::uint32_t tables = Read16(font, 4);
  std::size_t name_at = 0, name_length = 0;
  for (std::uint32_t i = 0; i < tables; ++i) {
    const std::size_t record = 12 + std::size_t{i} * 16;
    if (record + 16 > font.size()) return std::nullopt;
    if (Read32(font, record) == 0x6E616D65) {  // 'name'
      name_at = Read32(font, record + 8);
      name_length = Read32(font, record + 12);
    }
  }
  if (name_at == 0 || name_at + name_length > font.size() || name_length < 6) return std::nullopt;
  const auto table = font.subspan(name_at, name_length);
  const std::uint32_t count = Read16(table, 2);
  const std::size_t strings = Read16(table, 4);
  // By name id: the Windows English (United States) text where there is one, else
  // any Windows Unicode text, else the Macintosh Roman one.
  std::map<std::uint32_t, std::pair<int, std::string>> found;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t record = 6 + std::size_t{i} * 12;
    if (record + 12 > table.size()) break;
    const std::uint32_t platform = Read16(table, record), encoding = Read16(table, record + 2);
    const std::uint32_t language = Read16(table, record + 4), id = Read16(table, record + 6);
    const std::size_t length = Read16(table, record + 8), offset = Read16(table, record + 10);
    if (id != 1 && id != 2 && id != 4 && id != 16 && id != 17) continue;
    if (strings + offset + length > table.size()) continue;
    const auto bytes = table.subspan(strings + offset, length);
    int rank = 0;
    std::string text;
    if (platform == 3 && (encoding == 1 || encoding == 10)) {
      rank = language == 0x409 ? 3 : 2;
      text = FromUtf16Be(bytes);
    } else if (platform == 1 && encoding == 0) {
      rank = 1;
      for (const std::uint8_t c : bytes) text += c < 0x80 ? static_cast<char>(c) : '?';
    } else {
      continue;
    }
    if (auto it = found.find(id); it == found.end() || it->second.first < rank) found[id] = {rank, text};
  }
  const auto name = [&](std::uint32_t id) { return found.count(id) != 0 ? found[id].second : std::string(); };
  FontNames names;
  names.gdiFamily = name(1);
  if (names.gdiFamily.empty()) return std::nullopt;
  const std::string family = name(16).empty() ? name(1) : name(16);
  const std::string style = name(17).empty() ? name(2) : name(17);
  names.names = {names.gdiFamily, family, style.empty() ? family : family + " " + style};
  if (!name(4).empty()) names.names.push_back(name(4));
  return names;
}

}  // namespace platform
