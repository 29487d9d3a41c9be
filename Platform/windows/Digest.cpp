// Digests on Windows' CNG: BCryptOpenAlgorithmProvider, BCryptCreateHash,
// BCryptHashData, BCryptFinishHash (bcrypt.dll).
#include <windows.h>
#include <bcrypt.h>

#include <utility>

#include "Platform/Digest.h"

namespace platform {
namespace {

// Computes MD5, SHA-1 or SHA-256 digests piece by piece through CNG. Construction opens a provider
// and starts a first hash; Update feeds it, Finish writes the result and uses the hash up, and
// Restart begins another on the same provider. When construction fails, native_ stays null and
// these three calls return false.
const wchar_t* AlgorithmName(DigestAlgorithm algorithm) {
  switch (algorithm) {
    case DigestAlgorithm::Md5: return BCRYPT_MD5_ALGORITHM;
    case DigestAlgorithm::Sha1: return BCRYPT_SHA1_ALGORITHM;
    case DigestAlgorithm::Sha256: return BCRYPT_SHA256_ALGORITHM;
  }
  return BCRYPT_MD5_ALGORITHM;
}

bool Succeeded(NTSTATUS status) { return status >= 0; }

}  // namespace

struct Digest::Native {
  BCRYPT_ALG_HANDLE provider = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~Native() {
    // The hash was made from the provider, so it is destroyed before the provider closes.
    if (hash != nullptr) BCryptDestroyHash(hash);
    if (provider != nullptr) BCryptCloseAlgorithmProvider(provider, 0);
  }
};

Digest::Digest(DigestAlgorithm algorithm) : algorithm_(algorithm) {
  auto native = std::make_unique<Native>();
  if (!Succeeded(BCryptOpenAlgorithmProvider(&native->provider, AlgorithmName(algorithm), nullptr, 0))) return;
  native_ = std::move(native);
  if (!Restart()) native_.reset();
}

Digest::~Digest() = default;
Digest::Digest(Digest&& other) noexcept = default;
Digest& Digest::operator=(Digest&& other) noexcept = default;

bool Digest::Restart() {
  if (!native_) return false;
  // Drops a hash abandoned midway; after Finish the handle is already null.
  if (native_->hash != nullptr) {
    BCryptDestroyHash(native_->hash);
    native_->hash = nullptr;
  }
  // The hash object's memory is CNG's own (null buffer, Windows 7 and later).
  return Succeeded(BCryptCreateHash(native_->provider, &native_->hash, nullptr, 0, nullptr, 0, 0));
}

bool Digest::Update(const void* data, std::size_t size) {
  if (!native_ || native_->hash == nullptr) return false;
  auto* bytes = static_cast<PUCHAR>(const_cast<void*>(data));
  while (size > 0) {
    // CNG takes a 32-bit length, so 2.5 GiB goes in as 1, 1 and 0.5 GiB.
    const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(size, 1u << 30));
    if (!Succeeded(BCryptHashData(native_->hash, bytes, chunk, 0))) return false;
    bytes += chunk;
    size -= chunk;
  }
  return true;
}

bool Digest::Finish(std::span<std::uint8_t> out) {
  // A wrongly sized buffer is refused before the hash is touched, so Finish can be called again.
  if (!native_ || native_->hash == nullptr || out.size() != Size()) return false;
  const bool finished =
      Succeeded(BCryptFinishHash(native_->hash, out.data(), static_cast<ULONG>(out.size()), 0));
  // A finished CNG hash cannot take more data; Restart makes a new one.
  BCryptDestroyHash(native_->hash);
  native_->hash = nullptr;
  return finished;
}

}  // namespace platform
