// Digests on OpenSSL's EVP interface (the MD5_* and SHA1_* calls are deprecated in
// OpenSSL 3).
#include <openssl/evp.h>

#include <utility>

#include "Platform/Digest.h"

namespace platform {
namespace {

const EVP_MD* EvpAlgorithm(DigestAlgorithm algorithm) {
  switch (algorithm) {
    case DigestAlgorithm::Md5: return EVP_md5();
    case DigestAlgorithm::Sha1: return EVP_sha1();
    case DigestAlgorithm::Sha256: return EVP_sha256();
  }
  return nullptr;
}

}  // namespace

// Owns the context; EVP_MD_CTX_free accepts null, so a Native whose context was not yet set can
// still be destroyed.
struct Digest::Native {
  EVP_MD_CTX* context = nullptr;
  ~Native() { EVP_MD_CTX_free(context); }
};

// A failed allocation or a refused algorithm leaves native_ null, and Restart, Update and Finish
// then return false instead of the constructor throwing.
Digest::Digest(DigestAlgorithm algorithm) : algorithm_(algorithm) {
  if (EVP_MD_CTX* context = EVP_MD_CTX_new()) {
    native_ = std::make_unique<Native>();
    native_->context = context;
    if (!Restart()) native_.reset();
  }
}

Digest::~Digest() = default;
Digest::Digest(Digest&& other) noexcept = default;
Digest& Digest::operator=(Digest&& other) noexcept = default;

bool Digest::Restart() {
  return native_ && EVP_DigestInit_ex(native_->context, EvpAlgorithm(algorithm_), nullptr) == 1;
}

bool Digest::Update(const void* data, std::size_t size) {
  return native_ && EVP_DigestUpdate(native_->context, data, size) == 1;
}

// The size is checked first because EVP_DigestFinal_ex writes the whole digest without knowing how
// much room out has. Afterwards the context takes no more data until Restart.
bool Digest::Finish(std::span<std::uint8_t> out) {
  if (!native_ || out.size() != Size()) return false;
  unsigned length = 0;
  return EVP_DigestFinal_ex(native_->context, out.data(), &length) == 1 && length == out.size();
}

}  // namespace platform
