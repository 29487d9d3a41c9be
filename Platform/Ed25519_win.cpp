// Ed25519 on Windows: the system's CNG has no Ed25519, so signatures are checked
// with libsodium (linked statically). Public keys are read and written by hand: an
// Ed25519 SubjectPublicKeyInfo is a fixed byte layout, the same that OpenSSL reads
// and writes in the Linux build. Making and using private keys is left to the
// maker's tools, which the Windows build does not carry: it is refused here.
#include <sodium.h>

#include <algorithm>
#include <cstring>

#include "Platform/Digest.h"
#include "Platform/Ed25519.h"
#include "Platform/Exception.h"

namespace platform {
namespace {

// The DER of a SubjectPublicKeyInfo for Ed25519 before the key's 32 bytes.
constexpr std::uint8_t kPublicKeyPrefix[] = {0x30, 0x2a, 0x30, 0x05, 0x06, 0x03, 0x2b,
                                             0x65, 0x70, 0x03, 0x21, 0x00};
constexpr std::string_view kBegin = "-----BEGIN PUBLIC KEY-----";
constexpr std::string_view kEnd = "-----END PUBLIC KEY-----";
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char c) {
  const char* found = std::strchr(kBase64, c);
  return c != '\0' && found != nullptr ? static_cast<int>(found - kBase64) : -1;
}

// Decodes base64 text, skipping line breaks and spaces; nothing on any other fault.
std::optional<std::string> DecodeBase64(std::string_view text) {
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  std::size_t padding = 0;
  for (const char c : text) {
    if (c == '\n' || c == '\r' || c == ' ' || c == '\t') continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    const int value = Base64Value(c);
    if (value < 0 || padding != 0) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    if (++count == 4) {
      out += static_cast<char>(bits >> 16);
      out += static_cast<char>(bits >> 8);
      out += static_cast<char>(bits);
      bits = 0;
      count = 0;
    }
  }
  if (count == 1 || padding > 2) return std::nullopt;
  if (count == 2) out += static_cast<char>(bits >> 4);
  if (count == 3) {
    out += static_cast<char>(bits >> 10);
    out += static_cast<char>(bits >> 2);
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

// Initialises libsodium once for the process (thread-safe, as sodium_init is).
// False when the library cannot run, which refuses every signature.
bool SodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

bool Ed25519Supported() { return SodiumReady(); }

bool VerifyEd25519(const Ed25519PublicKey& key, std::span<const std::uint8_t> message,
                   const Ed25519Signature& signature) {
  static_assert(sizeof(Ed25519PublicKey) == crypto_sign_PUBLICKEYBYTES);
  static_assert(sizeof(Ed25519Signature) == crypto_sign_BYTES);
  if (!SodiumReady()) return false;
  // libsodium reads the message through a pointer; an empty span may carry none.
  static const unsigned char kNothing = 0;
  const unsigned char* bytes = message.empty() ? &kNothing : message.data();
  return crypto_sign_verify_detached(signature.data(), bytes, message.size(), key.data()) == 0;
}

Ed25519KeyId KeyIdOf(const Ed25519PublicKey& key) {
  Ed25519KeyId id{};
  const auto digest = DigestOf(DigestAlgorithm::Sha256, std::span<const std::uint8_t>(key));
  if (digest && digest->size() >= id.size()) std::copy_n(digest->begin(), id.size(), id.begin());
  return id;
}

std::optional<Ed25519PublicKey> ParsePublicKeyPem(std::string_view pem) {
  const std::size_t begin = pem.find(kBegin);
  if (begin == std::string_view::npos) return std::nullopt;
  const std::size_t body = begin + kBegin.size();
  const std::size_t end = pem.find(kEnd, body);
  if (end == std::string_view::npos) return std::nullopt;
  const std::optional<std::string> der = DecodeBase64(pem.substr(body, end - body));
  Ed25519PublicKey key{};
  if (!der || der->size() != sizeof kPublicKeyPrefix + key.size() ||
      std::memcmp(der->data(), kPublicKeyPrefix, sizeof kPublicKeyPrefix) != 0) {
    return std::nullopt;
  }
  std::memcpy(key.data(), der->data() + sizeof kPublicKeyPrefix, key.size());
  return key;
}

std::string PublicKeyPem(const Ed25519PublicKey& key) {
  std::uint8_t der[sizeof kPublicKeyPrefix + 32];
  std::memcpy(der, kPublicKeyPrefix, sizeof kPublicKeyPrefix);
  std::memcpy(der + sizeof kPublicKeyPrefix, key.data(), key.size());
  return std::string(kBegin) + "\n" + EncodeBase64(der, sizeof der) + "\n" + std::string(kEnd) + "\n";
}

struct Ed25519SigningKey::Backend {};

Ed25519SigningKey::Ed25519SigningKey(std::unique_ptr<Backend> backend) : backend_(std::move(backend)) {}
Ed25519SigningKey::Ed25519SigningKey(Ed25519SigningKey&&) noexcept = default;
Ed25519SigningKey& Ed25519SigningKey::operator=(Ed25519SigningKey&&) noexcept = default;
Ed25519SigningKey::~Ed25519SigningKey() = default;

std::optional<Ed25519SigningKey> Ed25519SigningKey::Generate() { return std::nullopt; }

std::optional<Ed25519SigningKey> Ed25519SigningKey::FromPem(std::string_view) { return std::nullopt; }

std::string Ed25519SigningKey::PrivateKeyPem() const { return {}; }

Ed25519PublicKey Ed25519SigningKey::PublicKey() const { return {}; }

Ed25519Signature Ed25519SigningKey::Sign(std::span<const std::uint8_t>) const {
  throw Exception("Ed25519 signing is not supported in the Windows build");
}

}  // namespace platform
