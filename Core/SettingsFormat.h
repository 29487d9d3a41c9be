#pragma once
// The stored form of the launcher's settings resource, shared by the launcher
// (which reads it) and packsmith (which writes it).
//
// RCDATA 64832 holds six fields back to back, with no header, terminator or
// alignment: each is a 16-bit little-endian count N of UTF-16 code units followed
// by those N units (UTF-16LE). Bytes after the sixth field are ignored. The stored
// bytes are scrambled: stored byte i = plain byte i XOR T[i & 511], with T the one
// 512-byte table below.
//
// Text inside the program is UTF-8; the counts stay counted in UTF-16 code units.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Framework/Exception.h"

// Integer identifier of the settings resource (type RCDATA).
inline constexpr std::int32_t kSettingsResourceId = 64832;

// Most UTF-16 code units one field can hold (its count is 16 bits).
inline constexpr std::size_t kMaxSettingsFieldUnits = 0xFFFF;

// The scramble table T. Constant; the same in every launcher and in packsmith.
const std::array<std::uint8_t, 512>& SettingsScrambleTable();

// XORs byte i of `bytes` with T[i & 511], in place. The operation is its own
// inverse: it scrambles plain bytes and unscrambles stored ones. Any thread.
void ScrambleSettingsBytes(std::span<std::uint8_t> bytes);

// The six texts of the resource, in stored order, as UTF-8.
struct SettingsFields {
  std::string newsUrl{};
  std::string serverAddress{};
  std::string shortcutName{};
  std::string noShortcutText{};
  std::string reservedFlagText{};
  std::string gameExe{};
};

// A field whose count or code units run past the end of the resource.
class SettingsFieldOverrun : public platform::Exception {
 public:
  using platform::Exception::Exception;
};

// A read position inside plain (unscrambled) settings bytes; it never moves past
// the end of the span it was given.
class SettingsCursor {
 public:
  explicit SettingsCursor(std::span<const std::uint8_t> plain) : bytes_(plain) {}
  std::size_t Position() const { return position_; }
  std::size_t Remaining() const { return bytes_.size() - position_; }

  // Takes `count` bytes and advances past them. Throws SettingsFieldOverrun when
  // fewer remain (the cursor then stays where it was).
  std::span<const std::uint8_t> Take(std::size_t count);

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

// Reads one field at the cursor: the 16-bit count N, then N UTF-16LE code units,
// returned as UTF-8 (an unpaired surrogate becomes U+FFFD). Advances the cursor by
// 2 + 2N bytes. Throws SettingsFieldOverrun when the count or the units run past
// the end; nothing beyond the end is read. Any thread.
std::string ReadSettingsField(SettingsCursor& cursor);

// Unscrambles a private copy of `stored` and reads the six fields. Throws
// SettingsFieldOverrun (naming the field) when a field runs past the end.
SettingsFields DecodeSettingsResource(std::span<const std::uint8_t> stored);

// Appends one plain (unscrambled) field for `utf8_text`: count, then UTF-16LE
// units. Throws platform::Exception when the text needs more than 65535 units.
void AppendSettingsField(std::vector<std::uint8_t>& plain, std::string_view utf8_text);

// The stored (scrambled) resource for `fields`. Throws platform::Exception
// naming the field when a text needs more than 65535 UTF-16 code units.
std::vector<std::uint8_t> EncodeSettingsResource(const SettingsFields& fields);

// Field names in stored order, for messages ("news page address", ...).
inline constexpr std::array<std::string_view, 6> kSettingsFieldNames = {
    "news page address", "server address", "shortcut name",
    "no-shortcut flag",  "reserved flag",  "game executable",
};
