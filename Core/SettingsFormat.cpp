/*
 * Turns six texts into the scrambled bytes of the settings resource and back. Encoding appends the
 * fields in plain form and then scrambles the whole once; decoding unscrambles a copy and walks it
 * with one cursor, whose position is the only state carried from field to field. The bytes hold
 * nothing that identifies a field, so both directions and the name table must keep the same order.
 */
#include "Core/SettingsFormat.h"

#include <string>

#include "Platform/Text.h"

namespace {

// T is filled once from a fixed xorshift32 sequence, so that it is written down
// in one place and never edited by hand. Changing the seed or the steps changes
// the stored form of every settings resource.
constexpr std::array<std::uint8_t, 512> MakeScrambleTable() {
  std::array<std::uint8_t, 512> table{};
  // The seed must not be zero: xorshift maps zero to zero, so the table would be all zeros and
  // scrambling would change nothing.
  std::uint32_t state = 0x54524E48u;  // "TRNH"
  for (auto& byte : table) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return table;
}

constexpr std::array<std::uint8_t, 512> kScrambleTable = MakeScrambleTable();

}  // namespace

const std::array<std::uint8_t, 512>& SettingsScrambleTable() { return kScrambleTable; }

void ScrambleSettingsBytes(std::span<std::uint8_t> bytes) {
  // The index counts from the start of the span and wraps, so byte 512 meets table byte 0 again.
  // The whole resource therefore has to be passed in one call; a field scrambled by itself would
  // meet the wrong table bytes.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] ^= kScrambleTable[i & 511];
}

std::span<const std::uint8_t> SettingsCursor::Take(std::size_t count) {
  // Comparing with what remains, not adding to the position, keeps a huge count from wrapping
  // around and passing.
  if (count > Remaining()) {
    throw SettingsFieldOverrun("Settings field needs " + std::to_string(count) + " bytes at offset " +
                               std::to_string(position_) + " but only " + std::to_string(Remaining()) +
                               " remain");
  }
  const auto taken = bytes_.subspan(position_, count);
  position_ += count;
  return taken;
}

std::string ReadSettingsField(SettingsCursor& cursor) {
  const auto count_bytes = cursor.Take(2);
  // Bytes 05 01 give 5 + 256 = 261 units, so the next take asks for 522 bytes. That take comes
  // before the string is allocated, so a false count costs no memory.
  const std::size_t units = static_cast<std::size_t>(count_bytes[0]) | (static_cast<std::size_t>(count_bytes[1]) << 8);
  const auto unit_bytes = cursor.Take(2 * units);
  std::u16string text(units, u'\0');
  for (std::size_t i = 0; i < units; ++i) {
    text[i] = static_cast<char16_t>(unit_bytes[2 * i] | (unit_bytes[2 * i + 1] << 8));
  }
  return platform::Utf16ToUtf8(text);
}

SettingsFields DecodeSettingsResource(std::span<const std::uint8_t> stored) {
  // The resource itself is never written: unscramble a private copy.
  std::vector<std::uint8_t> plain(stored.begin(), stored.end());
  ScrambleSettingsBytes(plain);
  SettingsCursor cursor(plain);
  SettingsFields fields;
  std::string* const targets[] = {&fields.newsUrl,        &fields.serverAddress,    &fields.shortcutName,
                                  &fields.noShortcutText, &fields.reservedFlagText, &fields.gameExe};
  for (std::size_t i = 0; i < std::size(targets); ++i) {
    try {
      *targets[i] = ReadSettingsField(cursor);
    } catch (const SettingsFieldOverrun& error) {
      // The inner text knows just the offset; the field's number, its name and the resource size
      // are added here. The first overrun ends decoding, and the fields read so far are dropped.
      throw SettingsFieldOverrun("Settings field " + std::to_string(i + 1) + " (" +
                                 std::string(kSettingsFieldNames[i]) + ") runs past the end of the " +
                                 std::to_string(stored.size()) + "-byte resource: " + error.what());
    }
  }
  return fields;
}

void AppendSettingsField(std::vector<std::uint8_t>& plain, std::string_view utf8_text) {
  const std::u16string units = platform::Utf8ToUtf16(utf8_text);
  // Checked before the first push, so a text that is too long leaves the output as it was. A
  // character outside the basic plane counts as two units.
  if (units.size() > kMaxSettingsFieldUnits) {
    throw platform::Exception("Text of " + std::to_string(units.size()) + " UTF-16 units is too long for a settings field (at most " +
                              std::to_string(kMaxSettingsFieldUnits) + ")");
  }
  // Low byte first: 300 units are stored as 2C 01.
  plain.push_back(static_cast<std::uint8_t>(units.size() & 0xFF));
  plain.push_back(static_cast<std::uint8_t>(units.size() >> 8));
  for (const char16_t unit : units) {
    plain.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    plain.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
}

std::vector<std::uint8_t> EncodeSettingsResource(const SettingsFields& fields) {
  const std::string_view texts[] = {fields.newsUrl,        fields.serverAddress,    fields.shortcutName,
                                    fields.noShortcutText, fields.reservedFlagText, fields.gameExe};
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    try {
      AppendSettingsField(bytes, texts[i]);
    } catch (const platform::Exception& error) {
      throw platform::Exception("The " + std::string(kSettingsFieldNames[i]) + ": " + error.what());
    }
  }
  ScrambleSettingsBytes(bytes);
  return bytes;
}
