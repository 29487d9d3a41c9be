// Ed25519 signing on Windows: making and using private keys is left to the maker's
// tools, which the Windows build does not carry, so it is refused here.
#include "Platform/Ed25519.h"
#include "Framework/Exception.h"

namespace platform {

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
