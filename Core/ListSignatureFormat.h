#pragma once
// files.xml.sig: the detached signature that a signed release publishes beside
// files.xml. The format is fixed here; docs/signing.md shows how to produce it
// with openssl and a shell.
//
// The file is ASCII text of exactly five lines, each ended by one LF (0x0A), no CR,
// no blank lines, nothing after the last LF, one space between a line's name and
// its value:
//
//   tarnholt-signature 1\n
//   release <R>\n
//   expires <E>\n
//   key <K>\n
//   signature <S>\n
//
// R: the release number, decimal, 1 to 20 digits, no sign, no leading zero (a
//    lone "0" is allowed), at most 2^64 - 1. Every publish gives a greater one.
// E: the expiry time, the same decimal form: seconds since 1970-01-01 00:00:00
//    UTC. A list whose expiry time has passed is refused.
// K: the signing key's identifier, 16 lower-case hexadecimal digits: the first 8
//    bytes of the SHA-256 digest of the 32-byte raw Ed25519 public key.
// S: the Ed25519 signature (RFC 8032, pure Ed25519), 128 lower-case hexadecimal
//    digits (64 bytes), over the signed message.
//
// The signed header is the first four lines, byte for byte, from the file's first
// byte through the LF that ends the `key` line. The signed message is the signed
// header immediately followed by the exact bytes of files.xml as served (no
// conversion, no added or removed line end).
//
// Every function here may be called from any thread; all but MakeSignatureFile
// are pure.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Ed25519.h"

// The name the launcher fetches beside files.xml.
inline constexpr const char* kListSignatureName = "files.xml.sig";
// No signature file is longer than this (the format's longest is 239 bytes).
inline constexpr std::size_t kLargestSignatureFile = 1024;

struct SignedHeader {
  std::uint64_t release = 0;
  std::uint64_t expires = 0;  // seconds since the epoch, UTC
  platform::Ed25519KeyId key{};

  bool operator==(const SignedHeader&) const = default;
};

struct SignatureFile {
  SignedHeader header;
  std::string signedHeader;  // the header's four lines, as they stand in the file
  platform::Ed25519Signature signature{};
};

// A value or the reason it was refused, naming the check that failed.
template <typename T>
struct Parsed {
  std::optional<T> value;
  std::string error;  // empty when value is set
};

// Reads the four header lines; `text` must be exactly those lines.
Parsed<SignedHeader> ParseSignedHeader(std::string_view text);
// Reads a whole files.xml.sig.
Parsed<SignatureFile> ReadSignatureFile(std::span<const std::uint8_t> bytes);

// The header's four lines for `header`.
std::string FormatSignedHeader(const SignedHeader& header);
// A whole files.xml.sig: `signed_header` followed by the signature line.
std::string FormatSignatureFile(std::string_view signed_header, const platform::Ed25519Signature& signature);
// The signed message: the header followed by the list's bytes.
std::vector<std::uint8_t> SignedMessage(std::string_view signed_header, std::span<const std::uint8_t> list);

// A whole files.xml.sig for `list`, signed by `key` (the header names its key).
// Throws platform::Exception when the crypto library fails to sign.
std::string MakeSignatureFile(const platform::Ed25519SigningKey& key, std::span<const std::uint8_t> list,
                              std::uint64_t release, std::uint64_t expires);

// `seconds` since 1970 as "YYYY-MM-DD HH:MM:SS UTC"; a time past the year 9999
// reads "after 9999-12-31 UTC".
std::string UtcDateText(std::uint64_t seconds);

// Lower-case hexadecimal digits of `bytes`.
std::string HexDigits(std::span<const std::uint8_t> bytes);

// A decimal number of 1 to 20 digits without a leading zero that fits 64 bits;
// nothing for anything else.
std::optional<std::uint64_t> DecimalValue(std::string_view digits);

// N bytes from exactly 2 N lower-case hexadecimal digits; nothing for anything else.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> HexBytes(std::string_view digits) {
  const auto value = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
  if (digits.size() != 2 * N) return std::nullopt;
  std::array<std::uint8_t, N> bytes{};
  for (std::size_t i = 0; i < N; ++i) {
    const int high = value(digits[2 * i]);
    const int low = value(digits[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return bytes;
}
