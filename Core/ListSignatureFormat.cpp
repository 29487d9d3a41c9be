/*
 * Reads and writes the five-line signature file and its parts. ReadSignatureFile cuts off the
 * first four lines, hands them to ParseSignedHeader and then reads the signature line itself; the
 * first failed check ends the work with its reason. MakeSignatureFile goes the other way: it
 * formats the header, signs header plus list and appends the signature. Reading checks only the
 * form; comparing the signature, the release or the expiry time is left to the caller.
 */
#include "Core/ListSignatureFormat.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

constexpr std::string_view kMagicLine = "tarnholt-signature 1";

// Splits the next LF-ended line off `text`; nothing when there is no LF.
std::optional<std::string_view> NextLine(std::string_view& text) {
  // Without an LF `text` stays as it was. A CR before the LF remains part of the line, so the
  // checks on names and digits refuse it.
  const std::size_t end = text.find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view line = text.substr(0, end);
  text.remove_prefix(end + 1);
  return line;
}

// The value of a line "<name> <value>", or nothing when the name differs.
std::optional<std::string_view> ValueOf(std::string_view line, std::string_view name) {
  // The length test comes first so that the index at name.size() stays inside the line. "release
  // 7" gives "7"; "release " gives an empty value, which DecimalValue refuses.
  if (line.size() <= name.size() || line.substr(0, name.size()) != name || line[name.size()] != ' ')
    return std::nullopt;
  return line.substr(name.size() + 1);
}

// T cannot be deduced from the message, so each call names it.
template <typename T>
Parsed<T> Refused(std::string error) {
  return Parsed<T>{std::nullopt, std::move(error)};
}

}  // namespace

std::optional<std::uint64_t> DecimalValue(std::string_view digits) {
  if (digits.empty() || digits.size() > 20) return std::nullopt;
  // Gives each number a single spelling: "0" passes, "07" does not.
  if (digits.size() > 1 && digits[0] == '0') return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, since unsigned overflow would wrap silently. After
    // 1844674407370955161 a last digit 5 passes and gives 2^64 - 1; with 6 the limit drops to
    // 1844674407370955160 and the number is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

Parsed<SignedHeader> ParseSignedHeader(std::string_view text) {
  using Result = Parsed<SignedHeader>;
  // `text` is a by-value view that each NextLine call shortens, so the reads must stay in the
  // order of the lines.
  const auto magic = NextLine(text);
  if (!magic || *magic != kMagicLine) return Refused<SignedHeader>("the first line is not \"tarnholt-signature 1\"");
  SignedHeader header;
  const auto release_line = NextLine(text);
  // A missing line and a wrong name both end up as nullopt and share one message.
  const auto release = release_line ? ValueOf(*release_line, "release") : std::nullopt;
  if (!release) return Refused<SignedHeader>("the second line is not \"release <number>\"");
  const auto release_value = DecimalValue(*release);
  if (!release_value) return Refused<SignedHeader>("the release number is not a decimal number below 2^64");
  header.release = *release_value;
  const auto expires_line = NextLine(text);
  const auto expires = expires_line ? ValueOf(*expires_line, "expires") : std::nullopt;
  if (!expires) return Refused<SignedHeader>("the third line is not \"expires <seconds>\"");
  const auto expires_value = DecimalValue(*expires);
  if (!expires_value) return Refused<SignedHeader>("the expiry time is not a decimal number below 2^64");
  header.expires = *expires_value;
  const auto key_line = NextLine(text);
  const auto key = key_line ? ValueOf(*key_line, "key") : std::nullopt;
  if (!key) return Refused<SignedHeader>("the fourth line is not \"key <identifier>\"");
  const auto key_value = HexBytes<8>(*key);
  if (!key_value) return Refused<SignedHeader>("the key identifier is not 16 lower-case hexadecimal digits");
  header.key = *key_value;
  // Four lines have been taken off by now, so anything left is surplus, even without an LF.
  if (!text.empty()) return Refused<SignedHeader>("the header has more than four lines");
  return Result{header, {}};
}

Parsed<SignatureFile> ReadSignatureFile(std::span<const std::uint8_t> bytes) {
  // Checked before any searching, which bounds the work on oversized input.
  if (bytes.size() > kLargestSignatureFile)
    return Refused<SignatureFile>("the file is longer than " + std::to_string(kLargestSignatureFile) + " bytes");
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The header ends with the fourth LF.
  std::size_t header_end = 0;
  for (int line = 0; line < 4; ++line) {
    const std::size_t end = text.find('\n', header_end);
    if (end == std::string_view::npos) return Refused<SignatureFile>("the file ends before its fifth line");
    header_end = end + 1;
  }
  // The slice holds exactly four LFs, so the parser's check for surplus lines cannot fail here.
  Parsed<SignedHeader> header = ParseSignedHeader(text.substr(0, header_end));
  if (!header.value) return Refused<SignatureFile>(std::move(header.error));
  std::string_view rest = text.substr(header_end);
  const auto signature_line = NextLine(rest);
  const auto signature = signature_line ? ValueOf(*signature_line, "signature") : std::nullopt;
  if (!signature) return Refused<SignatureFile>("the fifth line is not \"signature <digits>\" ended by a line feed");
  const auto signature_value = HexBytes<64>(*signature);
  if (!signature_value) return Refused<SignatureFile>("the signature is not 128 lower-case hexadecimal digits");
  if (!rest.empty()) return Refused<SignatureFile>("bytes follow the signature line");
  SignatureFile file;
  file.header = *header.value;
  // Keeps the original bytes, because the signature covers them; the copy also outlives the
  // caller's buffer.
  file.signedHeader = std::string(text.substr(0, header_end));
  file.signature = *signature_value;
  return Parsed<SignatureFile>{std::move(file), {}};
}

std::string HexDigits(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) {
    // High half first, as HexBytes expects: 0xA7 becomes "a7".
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

std::string FormatSignedHeader(const SignedHeader& header) {
  return std::string(kMagicLine) + "\nrelease " + std::to_string(header.release) + "\nexpires " +
         std::to_string(header.expires) + "\nkey " + HexDigits(header.key) + "\n";
}

std::string FormatSignatureFile(std::string_view signed_header, const platform::Ed25519Signature& signature) {
  // `signed_header` must already end in its LF, or the signature would run into the key line.
  return std::string(signed_header) + "signature " + HexDigits(signature) + "\n";
}

std::vector<std::uint8_t> SignedMessage(std::string_view signed_header, std::span<const std::uint8_t> list) {
  std::vector<std::uint8_t> message;
  message.reserve(signed_header.size() + list.size());
  message.insert(message.end(), signed_header.begin(), signed_header.end());
  message.insert(message.end(), list.begin(), list.end());
  return message;
}

std::string MakeSignatureFile(const platform::Ed25519SigningKey& key, std::span<const std::uint8_t> list,
                              std::uint64_t release, std::uint64_t expires) {
  // Built once and used for both signing and output, so the signed bytes are the ones in the file.
  const std::string header = FormatSignedHeader({release, expires, platform::KeyIdOf(key.PublicKey())});
  return FormatSignatureFile(header, key.Sign(SignedMessage(header, list)));
}

std::string UtcDateText(std::uint64_t seconds) {
  // Days since 1970 to a civil date (proleptic Gregorian calendar), after
  // H. Hinnant's days-to-civil algorithm.
  constexpr std::uint64_t kLastSecond = 253402300799;  // 9999-12-31 23:59:59
  // Also keeps the year to four digits and the cast to a signed type in range.
  if (seconds > kLastSecond) return "after 9999-12-31 UTC";
  // 719468 days lie between 0000-03-01 and 1970-01-01. Counting years from 1 March puts the leap
  // day last in its year; 146097 days make one 400-year era.
  const std::int64_t days = static_cast<std::int64_t>(seconds / 86400) + 719468;
  const std::uint64_t of_day = seconds % 86400;
  const std::int64_t era = days / 146097;
  const std::int64_t day_of_era = days - era * 146097;
  // Takes out the leap days before dividing by 365. For 2000-02-29 (951782400 seconds) days is
  // 730484, era 4 and day_of_era 146096, so year_of_era is 145999 / 365 = 399 and day_of_year 365.
  // Shifted month 11 then gives day 29, month 2 and year 399 + 1600 + 1 = 2000.
  const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;
  const std::int64_t day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  // Shifted month 0 is March; 10 and 11 are January and February, which belong to the next
  // calendar year.
  const std::int64_t month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  char text[40];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02llu:%02llu:%02llu UTC", static_cast<long long>(year),
                static_cast<long long>(month), static_cast<long long>(day),
                static_cast<unsigned long long>(of_day / 3600), static_cast<unsigned long long>(of_day / 60 % 60),
                static_cast<unsigned long long>(of_day % 60));
  return text;
}
