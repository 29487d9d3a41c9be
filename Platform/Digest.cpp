// What the digest does alike on every system.
#include "Platform/Digest.h"

namespace platform {

std::size_t DigestSize(DigestAlgorithm algorithm) {
  switch (algorithm) {
    case DigestAlgorithm::Md5: return 16;
    case DigestAlgorithm::Sha1: return 20;
    case DigestAlgorithm::Sha256: return 32;
  }
  return 0;
}

std::optional<std::vector<std::uint8_t>> DigestOf(DigestAlgorithm algorithm, std::span<const std::uint8_t> bytes) {
  Digest digest(algorithm);
  std::vector<std::uint8_t> out(DigestSize(algorithm));
  if (!digest.Valid() || !digest.Restart() || !digest.Update(bytes.data(), bytes.size()) || !digest.Finish(out))
    return std::nullopt;
  return out;
}

}  // namespace platform
