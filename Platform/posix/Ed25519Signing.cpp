// Ed25519 private keys and signing through OpenSSL's EVP interface (libcrypto 3),
// for the maker's tools on Linux. Checking signatures is Ed25519.cpp's (libsodium).
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>

#include "Platform/Ed25519.h"
#include "Framework/Exception.h"

namespace platform {

namespace {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using KeyPointer = std::unique_ptr<EVP_PKEY, KeyFree>;

struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using ContextPointer = std::unique_ptr<EVP_MD_CTX, ContextFree>;

struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using BioPointer = std::unique_ptr<BIO, BioFree>;

// Accepts null, so callers test a failed creation and a key of another type, such as RSA, in one
// step.
bool IsEd25519(const EVP_PKEY* key) { return key != nullptr && EVP_PKEY_get_base_id(key) == EVP_PKEY_ED25519; }

// The BIO reads the text in place without copying it, so the text must outlive the BIO. OpenSSL
// takes the length as an int, hence the limit; a longer text gives null.
BioPointer ReadingBio(std::string_view text) {
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) return nullptr;
  return BioPointer(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

// The bytes belong to the BIO, so they are copied out before the caller frees it.
std::string BioText(BIO* bio) {
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  return length > 0 ? std::string(data, static_cast<std::size_t>(length)) : std::string();
}

}  // namespace

struct Ed25519SigningKey::Backend {
  KeyPointer key;
};

Ed25519SigningKey::Ed25519SigningKey(std::unique_ptr<Backend> backend) : backend_(std::move(backend)) {}
Ed25519SigningKey::Ed25519SigningKey(Ed25519SigningKey&&) noexcept = default;
Ed25519SigningKey& Ed25519SigningKey::operator=(Ed25519SigningKey&&) noexcept = default;
Ed25519SigningKey::~Ed25519SigningKey() = default;

std::optional<Ed25519SigningKey> Ed25519SigningKey::Generate() {
  EVP_PKEY* made = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  KeyPointer key(made);
  if (!IsEd25519(key.get())) return std::nullopt;
  return Ed25519SigningKey(std::make_unique<Backend>(Backend{std::move(key)}));
}

// Gives nullopt alike for text that is no PEM private key and for a valid key of another
// algorithm.
std::optional<Ed25519SigningKey> Ed25519SigningKey::FromPem(std::string_view pem) {
  const BioPointer bio = ReadingBio(pem);
  if (!bio) return std::nullopt;
  // No passphrase callback: an encrypted key is refused instead of prompting.
  KeyPointer key(PEM_read_bio_PrivateKey(bio.get(), nullptr, [](char*, int, int, void*) { return 0; }, nullptr));
  if (!IsEd25519(key.get())) return std::nullopt;
  return Ed25519SigningKey(std::make_unique<Backend>(Backend{std::move(key)}));
}

// The null cipher writes the key unencrypted, so the caller must protect the text. An empty string
// means failure.
std::string Ed25519SigningKey::PrivateKeyPem() const {
  const BioPointer bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), backend_->key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
    return {};
  return BioText(bio.get());
}

Ed25519PublicKey Ed25519SigningKey::PublicKey() const {
  Ed25519PublicKey raw{};
  std::size_t length = raw.size();
  EVP_PKEY_get_raw_public_key(backend_->key.get(), raw.data(), &length);
  return raw;
}

// Each call makes its own context, so no signing state stays in the key between calls.
Ed25519Signature Ed25519SigningKey::Sign(std::span<const std::uint8_t> message) const {
  const ContextPointer context(EVP_MD_CTX_new());
  Ed25519Signature signature{};
  std::size_t length = signature.size();
  // No digest is named because Ed25519 hashes the message itself; OpenSSL therefore signs it in
  // one call, not piece by piece. The length goes in as the room available and comes back as the
  // bytes written, which must fill the signature exactly.
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, backend_->key.get()) != 1 ||
      EVP_DigestSign(context.get(), signature.data(), &length, message.data(), message.size()) != 1 ||
      length != signature.size()) {
    throw Exception("Ed25519 signing failed in the crypto library");
  }
  return signature;
}

}  // namespace platform
