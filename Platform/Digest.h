#pragma once
// Message digests: MD5 for the files of the list, SHA-1 for the image pack,
// SHA-256 for whoever needs a modern one. OpenSSL's EVP interface on Linux,
// Windows' CNG (BCrypt*) on Windows; nobody else includes either.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace platform {

enum class DigestAlgorithm { Md5, Sha1, Sha256 };

// The digest's length in bytes: 16, 20, 32. Pure.
std::size_t DigestSize(DigestAlgorithm algorithm);

// One running digest. Move-only; one thread at a time. Each call reports a failure
// of the system's library (short of memory, in practice) as false, so that callers
// can name what failed in their own words.
class Digest {
 public:
  // Allocates the context; Valid() is false when the system could not.
  explicit Digest(DigestAlgorithm algorithm);
  ~Digest();
  Digest(Digest&& other) noexcept;
  Digest& operator=(Digest&& other) noexcept;
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;

  bool Valid() const { return native_ != nullptr; }
  std::size_t Size() const { return DigestSize(algorithm_); }

  // Starts a digest over, forgetting what was added (also after Finish).
  bool Restart();
  // Adds bytes to the digest.
  bool Update(const void* data, std::size_t size);
  // Writes the digest into `out`, which holds exactly Size() bytes. Restart before
  // adding bytes again.
  bool Finish(std::span<std::uint8_t> out);

 private:
  struct Native;  // the system library's context
  DigestAlgorithm algorithm_;
  std::unique_ptr<Native> native_;
};

// The digest of `bytes` in one call; nothing when the system's library fails.
std::optional<std::vector<std::uint8_t>> DigestOf(DigestAlgorithm algorithm, std::span<const std::uint8_t> bytes);

}  // namespace platform
