// Ed25519 keys and signature checks through libsodium, on every system. Public
// keys are read and written by hand: an Ed25519 SubjectPublicKeyInfo is a fixed
// byte layout, the one OpenSSL reads and writes, so the maker's tools and the
// launcher agree on it without a second parser.
#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Platform/Ed25519.h"

namespace platform {
namespace {

// The DER of a SubjectPublicKeyInfo for Ed25519 before the key's 32 bytes. The
// last byte is the BIT STRING's count of unused bits, which must be 0.
constexpr std::uint8_t kPublicKeyPrefix[] = {0x30, 0x2a, 0x30, 0x05, 0x06, 0x03, 0x2b,
                                             0x65, 0x70, 0x03, 0x21, 0x00};
constexpr std::string_view kBegin = "-----BEGIN PUBLIC KEY-----";
constexpr std::string_view kEnd = "-----END PUBLIC KEY-----";
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The canonical encodings of the eight points of small order (the identity, the
// point of order 2, two of order 4 and four of order 8). Whoever picks one as a
// "public key" can make signatures for it without any private key.
constexpr std::uint8_t kSmallOrderPoints[][32] = {
    {0x01},
    {0xec, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
    {0x00},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80},
    {0xc7, 0x17, 0x6a, 0x70, 0x3d, 0x4d, 0xd8, 0x4f, 0xba, 0x3c, 0x0b, 0x76, 0x0d, 0x10, 0x67, 0x0f,
     0x2a, 0x20, 0x53, 0xfa, 0x2c, 0x39, 0xcc, 0xc6, 0x4e, 0xc7, 0xfd, 0x77, 0x92, 0xac, 0x03, 0x7a},
    {0xc7, 0x17, 0x6a, 0x70, 0x3d, 0x4d, 0xd8, 0x4f, 0xba, 0x3c, 0x0b, 0x76, 0x0d, 0x10, 0x67, 0x0f,
     0x2a, 0x20, 0x53, 0xfa, 0x2c, 0x39, 0xcc, 0xc6, 0x4e, 0xc7, 0xfd, 0x77, 0x92, 0xac, 0x03, 0xfa},
    {0x26, 0xe8, 0x95, 0x8f, 0xc2, 0xb2, 0x27, 0xb0, 0x45, 0xc3, 0xf4, 0x89, 0xf2, 0xef, 0x98, 0xf0,
     0xd5, 0xdf, 0xac, 0x05, 0xd3, 0xc6, 0x33, 0x39, 0xb1, 0x38, 0x02, 0x88, 0x6d, 0x53, 0xfc, 0x05},
    {0x26, 0xe8, 0x95, 0x8f, 0xc2, 0xb2, 0x27, 0xb0, 0x45, 0xc3, 0xf4, 0x89, 0xf2, 0xef, 0x98, 0xf0,
     0xd5, 0xdf, 0xac, 0x05, 0xd3, 0xc6, 0x33, 0x39, 0xb1, 0x38, 0x02, 0x88, 0x6d, 0x53, 0xfc, 0x85},
};

// True when the key's y coordinate (its low 255 bits, little-endian) is not below
// p = 2^255 - 19, or its sign bit is set for a point whose x is 0 (y = 1 or
// y = p - 1): another spelling of a point that has a canonical one.
bool NonCanonical(const Ed25519PublicKey& key) {
  const bool sign = (key[31] & 0x80) != 0;
  const auto y_byte = [&](std::size_t i) { return i == 31 ? static_cast<std::uint8_t>(key[31] & 0x7f) : key[i]; };
  bool middle_all_ff = true;
  for (std::size_t i = 1; i < 31; ++i) middle_all_ff = middle_all_ff && key[i] == 0xff;
  // y >= p: every byte but the lowest at its most, the lowest at least 0xed.
  if (middle_all_ff && y_byte(31) == 0x7f && key[0] >= 0xed) return true;
  if (!sign) return false;
  bool middle_all_zero = true;
  for (std::size_t i = 1; i < 31; ++i) middle_all_zero = middle_all_zero && key[i] == 0;
  const bool y_is_one = key[0] == 0x01 && middle_all_zero && y_byte(31) == 0;
  const bool y_is_minus_one = key[0] == 0xec && middle_all_ff && y_byte(31) == 0x7f;
  return y_is_one || y_is_minus_one;
}

int Base64Value(char c) {
  const char* found = std::strchr(kBase64, c);
  return c != '\0' && found != nullptr ? static_cast<int>(found - kBase64) : -1;
}

// Decodes base64 in its one strict spelling: whole groups of four, '=' only as
// the padding of the last group, and the bits that padding leaves unused all 0
// (so that no two spellings give the same bytes). Nothing on any other text.
std::optional<std::string> DecodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  for (std::size_t group = 0; group < text.size(); group += 4) {
    const bool last = group + 4 == text.size();
    std::uint32_t bits = 0;
    int padding = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const char c = text[group + i];
      if (c == '=' && last && i >= 2) {
        ++padding;
        bits <<= 6;
        continue;
      }
      const int value = Base64Value(c);
      if (value < 0 || padding != 0) return std::nullopt;
      bits = (bits << 6) | static_cast<std::uint32_t>(value);
    }
    if (padding == 1 && (bits & 0xff) != 0) return std::nullopt;
    if (padding == 2 && (bits & 0xffff) != 0) return std::nullopt;
    out += static_cast<char>(bits >> 16);
    if (padding < 2) out += static_cast<char>(bits >> 8);
    if (padding < 1) out += static_cast<char>(bits);
  }
  return out;
}

std::string EncodeBase64(const std::uint8_t* bytes, std::size_t size) {
  std::string out;
  for (std::size_t i = 0; i < size; i += 3) {
    const std::uint32_t chunk = (std::uint32_t{bytes[i]} << 16) |
                                (i + 1 < size ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                                (i + 2 < size ? std::uint32_t{bytes[i + 2]} : 0);
    out += kBase64[(chunk >> 18) & 63];
    out += kBase64[(chunk >> 12) & 63];
    out += i + 1 < size ? kBase64[(chunk >> 6) & 63] : '=';
    out += i + 2 < size ? kBase64[chunk & 63] : '=';
  }
  return out;
}

// Splits `text` into lines ended by LF or CR LF; a last line without an end counts too.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

PublicKeyReading Refused(std::string error) { return {std::nullopt, std::move(error)}; }

// Initialises libsodium once for the process (thread-safe, as sodium_init is).
// False when the library cannot run, which refuses every signature.
bool SodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

bool Ed25519Supported() { return SodiumReady(); }

std::optional<std::string> PublicKeyFault(const Ed25519PublicKey& key) {
  if (NonCanonical(key))
    return "the key's encoding is non-canonical (another spelling of a point, which no key maker writes)";
  for (const auto& point : kSmallOrderPoints)
    if (std::equal(key.begin(), key.end(), std::begin(point))) return "the key is a point of small order, for which anyone can make signatures";
  if (!SodiumReady()) return "the signature library cannot run";
  if (crypto_core_ed25519_is_valid_point(key.data()) != 1)
    return "the key is not a point of the curve's prime-order group, so no key maker made it";
  return std::nullopt;
}

bool VerifyEd25519(const Ed25519PublicKey& key, std::span<const std::uint8_t> message,
                   const Ed25519Signature& signature) {
  static_assert(sizeof(Ed25519PublicKey) == crypto_sign_PUBLICKEYBYTES);
  static_assert(sizeof(Ed25519Signature) == crypto_sign_BYTES);
  if (!SodiumReady() || PublicKeyFault(key)) return false;
  // libsodium reads the message through a pointer; an empty span may carry none.
  static const unsigned char kNothing = 0;
  const unsigned char* bytes = message.empty() ? &kNothing : message.data();
  return crypto_sign_verify_detached(signature.data(), bytes, message.size(), key.data()) == 0;
}

Ed25519KeyId KeyIdOf(const Ed25519PublicKey& key) {
  Ed25519KeyId id{};
  unsigned char digest[crypto_hash_sha256_BYTES];
  if (crypto_hash_sha256(digest, key.data(), key.size()) == 0) std::copy_n(digest, id.size(), id.begin());
  return id;
}

PublicKeyReading ReadPublicKeyPem(std::string_view pem) {
  if (pem.find("PRIVATE KEY") != std::string_view::npos)
    return Refused("it holds a private key; give the public key alone (the .pub file beside the private key)");
  std::vector<std::string_view> lines = Lines(pem);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  const auto begins = std::count_if(lines.begin(), lines.end(), [](std::string_view line) { return line.rfind("-----BEGIN ", 0) == 0; });
  if (begins == 0 || std::find(lines.begin(), lines.end(), kBegin) == lines.end())
    return Refused("it holds no PEM public key (a line \"" + std::string(kBegin) + "\")");
  if (begins > 1) return Refused("it holds more than one PEM block; give one public key per file");
  if (lines.front() != kBegin) return Refused("text stands before the line \"" + std::string(kBegin) + "\"");
  const auto end = std::find(lines.begin(), lines.end(), kEnd);
  if (end == lines.end()) return Refused("the line \"" + std::string(kEnd) + "\" is missing");
  if (end + 1 != lines.end()) return Refused("text follows the line \"" + std::string(kEnd) + "\"");
  std::string base64;
  for (auto line = lines.begin() + 1; line != end; ++line) base64 += *line;
  const std::optional<std::string> der = DecodeBase64(base64);
  if (!der) return Refused("the key's base64 is malformed (or has unused bits set)");
  Ed25519PublicKey key{};
  if (der->size() != sizeof kPublicKeyPrefix + key.size() ||
      std::memcmp(der->data(), kPublicKeyPrefix, sizeof kPublicKeyPrefix) != 0) {
    return Refused("it is not an Ed25519 public key (the 44-byte SubjectPublicKeyInfo that openssl pkey -pubout writes)");
  }
  std::memcpy(key.data(), der->data() + sizeof kPublicKeyPrefix, key.size());
  if (std::optional<std::string> fault = PublicKeyFault(key)) return Refused(std::move(*fault));
  return {key, {}};
}

std::optional<Ed25519PublicKey> ParsePublicKeyPem(std::string_view pem) { return ReadPublicKeyPem(pem).key; }

std::string PublicKeyPem(const Ed25519PublicKey& key) {
  std::uint8_t der[sizeof kPublicKeyPrefix + 32];
  std::memcpy(der, kPublicKeyPrefix, sizeof kPublicKeyPrefix);
  std::memcpy(der + sizeof kPublicKeyPrefix, key.data(), key.size());
  return std::string(kBegin) + "\n" + EncodeBase64(der, sizeof der) + "\n" + std::string(kEnd) + "\n";
}

}  // namespace platform
