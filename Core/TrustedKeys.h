#pragma once
// The public keys a launcher trusts to sign its update lists, carried inside the
// launcher's own executable like its settings (written by `packsmith keys`).
//
// Resource RCDATA 64833 holds one or two 32-byte raw Ed25519 public keys back to
// back (32 or 64 bytes, nothing else). Two keys let a studio rotate its key: a
// launcher trusting the old and the new key accepts lists signed by either.
// Without the resource the launcher trusts no key and needs no signature; with it
// every list must be signed by one of the keys. A resource of any other length
// still makes signatures required, and is reported as damaged: a damaged launcher
// never falls back to unsigned lists. So is a key that anyone could sign for or
// that is not the point it seems (platform::PublicKeyFault), and the same key twice.
//
// Pure values; any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Platform/Ed25519.h"

namespace platform {
class ResourceBundle;
}

inline constexpr std::int32_t kTrustedKeysResourceId = 64833;
inline constexpr std::size_t kMostTrustedKeys = 2;

class TrustedKeys {
 public:
  enum class State { NoneRequired, Keys, Damaged };

  TrustedKeys() = default;  // no key: signatures are not required
  // One or two keys; more than kMostTrustedKeys, none, the same key twice or a key
  // with a platform::PublicKeyFault makes a damaged value.
  explicit TrustedKeys(std::vector<platform::Ed25519PublicKey> keys);

  // Reads the resource's bytes; nothing (no resource) gives NoneRequired.
  static TrustedKeys FromResource(std::optional<std::span<const std::uint8_t>> data);
  // Reads RCDATA 64833 of `bundle`.
  static TrustedKeys FromBundle(const platform::ResourceBundle& bundle);

  State GetState() const { return state_; }
  // What is damaged (for a Damaged value; empty otherwise).
  const std::string& Damage() const { return damage_; }
  bool SignatureRequired() const { return state_ != State::NoneRequired; }
  const std::vector<platform::Ed25519PublicKey>& Keys() const { return keys_; }
  // The key whose identifier is `id`, or nothing.
  std::optional<platform::Ed25519PublicKey> Find(const platform::Ed25519KeyId& id) const;

  // The resource's bytes for these keys (empty for NoneRequired).
  std::vector<std::uint8_t> ResourceBytes() const;

 private:
  State state_ = State::NoneRequired;
  std::vector<platform::Ed25519PublicKey> keys_;
  std::string damage_;
};
