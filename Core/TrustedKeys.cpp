/*
 * Turns raw key bytes into a value that requires no signature, holds usable keys, or is damaged.
 * Both factories end in the constructor that takes keys whenever a resource exists, so the rules
 * for damage are applied in one place. Lookups and the way back to bytes then use just the keys
 * that were kept.
 */
#include "Core/TrustedKeys.h"

#include <algorithm>

#include "Framework/Resources.h"

namespace {

// Why `keys` cannot be a launcher's trusted keys, or empty.
std::string DamageOf(const std::vector<platform::Ed25519PublicKey>& keys) {
  if (keys.empty() || keys.size() > kMostTrustedKeys)
    return "it does not hold one or two keys of 32 bytes";
  if (keys.size() == 2 && keys[0] == keys[1]) return "it holds the same key twice";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (const auto fault = platform::PublicKeyFault(keys[i])) return "key " + std::to_string(i + 1) + ": " + *fault;
  }
  return {};
}

}  // namespace

// Members are initialised in declaration order, so keys_ is already filled when DamageOf reads it;
// damage_ must stay declared after it.
TrustedKeys::TrustedKeys(std::vector<platform::Ed25519PublicKey> keys)
    : state_(State::Keys), keys_(std::move(keys)), damage_(DamageOf(keys_)) {
  // Dropping the keys makes Find match nothing, while the Damaged state still requires a
  // signature.
  if (!damage_.empty()) {
    state_ = State::Damaged;
    keys_.clear();
  }
}

TrustedKeys TrustedKeys::FromResource(std::optional<std::span<const std::uint8_t>> data) {
  if (!data) return TrustedKeys();
  constexpr std::size_t kKeyBytes = std::tuple_size_v<platform::Ed25519PublicKey>;
  std::vector<platform::Ed25519PublicKey> keys;
  // Length 0 passes this test and yields no keys, which the constructor reports as damage; 96
  // bytes yield three, one too many.
  if (data->size() % kKeyBytes == 0) {
    for (std::size_t offset = 0; offset < data->size(); offset += kKeyBytes) {
      platform::Ed25519PublicKey key;
      std::copy_n(data->begin() + static_cast<std::ptrdiff_t>(offset), kKeyBytes, key.begin());
      keys.push_back(key);
    }
  } else {
    keys.resize(kMostTrustedKeys + 1);  // a length that is no whole number of keys is damage
  }
  return TrustedKeys(std::move(keys));
}

TrustedKeys TrustedKeys::FromBundle(const platform::ResourceBundle& bundle) {
  return FromResource(bundle.Find(platform::ResourceType::RCData, kTrustedKeysResourceId));
}

std::optional<platform::Ed25519PublicKey> TrustedKeys::Find(const platform::Ed25519KeyId& id) const {
  for (const auto& key : keys_)
    if (platform::KeyIdOf(key) == id) return key;
  return std::nullopt;
}

std::vector<std::uint8_t> TrustedKeys::ResourceBytes() const {
  std::vector<std::uint8_t> bytes;
  for (const auto& key : keys_) bytes.insert(bytes.end(), key.begin(), key.end());
  return bytes;
}
