#pragma once
// Ed25519 signatures: verification for the launcher, key making and signing for
// the maker's tools. Keys are read and signatures checked by libsodium on every
// system (Ed25519.cpp), so that the Linux and the Windows launcher accept exactly
// the same keys and signatures: libsodium's verification is strict (no small-order
// key or R, no non-canonical S or key). Signing is the maker's tools' business:
// OpenSSL on Linux (posix/Ed25519Signing.cpp); the Windows build carries no signing.
//
// Keys travel between tools as PEM text in the formats OpenSSL writes: the private
// key as PKCS#8 ("-----BEGIN PRIVATE KEY-----", what `openssl genpkey -algorithm
// ed25519` makes), the public key as SubjectPublicKeyInfo ("-----BEGIN PUBLIC
// KEY-----", what `openssl pkey -pubout` makes). Inside the launcher a public key
// is its 32 raw bytes.
//
// Every function may be called from any thread; a key object belongs to one
// thread at a time.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

using Ed25519PublicKey = std::array<std::uint8_t, 32>;
using Ed25519Signature = std::array<std::uint8_t, 64>;
// A key's short name: the first 8 bytes of the SHA-256 digest of its 32 raw bytes.
using Ed25519KeyId = std::array<std::uint8_t, 8>;

// Whether this build can check Ed25519 signatures at all (false where the system
// offers no Ed25519: every signature is then refused). Never throws.
bool Ed25519Supported();

// True exactly when `signature` is a valid Ed25519 signature (RFC 8032, pure
// Ed25519, no prehash) of `message` under `key`, and `key` is a sound key
// (PublicKeyFault). Never throws.
bool VerifyEd25519(const Ed25519PublicKey& key, std::span<const std::uint8_t> message,
                   const Ed25519Signature& signature);

// The identifier of `key`. Never throws.
Ed25519KeyId KeyIdOf(const Ed25519PublicKey& key);

// Why `key` cannot be trusted to sign, or nothing when it can: a point of small
// order (anyone can make signatures that it accepts), a non-canonical encoding
// (the same point spelled another way), or bytes that are no point of the
// curve's prime-order group. Never throws.
std::optional<std::string> PublicKeyFault(const Ed25519PublicKey& key);

// A public key read from a file, or why the file was refused.
struct PublicKeyReading {
  std::optional<Ed25519PublicKey> key;
  std::string error;  // empty when key is set; says which check failed
};

// Reads a public key file: exactly one PEM block "-----BEGIN PUBLIC KEY-----"
// holding the 44-byte SubjectPublicKeyInfo of an Ed25519 key, in strict base64
// (no unused bits set), with nothing but line ends (LF or CR LF) around it. A file
// that also holds a private key, a second key or any other text is refused, and so
// is a key with a PublicKeyFault. Never throws.
PublicKeyReading ReadPublicKeyPem(std::string_view pem);
// ReadPublicKeyPem's key, when it read one. Never throws.
std::optional<Ed25519PublicKey> ParsePublicKeyPem(std::string_view pem);
// The PEM text of a public key. Never throws.
std::string PublicKeyPem(const Ed25519PublicKey& key);

// A private key, for signing. Owns the library's key object.
class Ed25519SigningKey {
 public:
  Ed25519SigningKey(Ed25519SigningKey&&) noexcept;
  Ed25519SigningKey& operator=(Ed25519SigningKey&&) noexcept;
  ~Ed25519SigningKey();

  // A new key from the system's random source. Nothing when the library fails.
  static std::optional<Ed25519SigningKey> Generate();
  // Reads a private key from PEM text (PKCS#8, unencrypted). Nothing when the text
  // holds no Ed25519 private key.
  static std::optional<Ed25519SigningKey> FromPem(std::string_view pem);

  std::string PrivateKeyPem() const;
  Ed25519PublicKey PublicKey() const;
  // Signs `message` whole (pure Ed25519). Throws platform::Exception when the
  // library fails, which a valid key never makes it do.
  Ed25519Signature Sign(std::span<const std::uint8_t> message) const;

 private:
  struct Backend;
  explicit Ed25519SigningKey(std::unique_ptr<Backend> backend);
  std::unique_ptr<Backend> backend_;
};

}  // namespace platform
