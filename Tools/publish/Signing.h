#pragma once
// Signed releases: the maker's key pair and files.xml.sig (format in
// Units/ListSignatureFormat.h). Main thread.

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

#include "Platform/Ed25519.h"

namespace publish {

inline constexpr std::uint64_t kDefaultExpiryDays = 28;
inline constexpr std::uint64_t kLongestExpiryDays = 3650;

struct SigningOptions {
  std::filesystem::path keyFile;         // the private key (PEM, PKCS#8)
  std::optional<std::uint64_t> release;  // given; otherwise the earlier output's + 1
  std::uint64_t expiryDays = kDefaultExpiryDays;
};

// Makes a new key pair: the private key into `key_file` (readable only by its
// owner), the public key into `key_file` + ".pub"; neither may exist yet. Prints
// the public key and its identifier to `out`. Throws PublishError naming the file
// and the failed step; after a failure neither file is left behind.
void MakeKeyPair(const std::filesystem::path& key_file, std::ostream& out);

// Reads the private key. Throws PublishError when the file cannot be read or
// holds no unencrypted Ed25519 private key.
platform::Ed25519SigningKey LoadSigningKey(const std::filesystem::path& key_file);

// The release number of this publish: `given` when set, else the earlier
// signature's release + 1, else 1. Throws PublishError when `given` is not greater
// than the earlier release (launchers that accepted it would refuse the list, or
// take it as the same release), or when the earlier signature cannot be read and
// no release is given.
std::uint64_t NextRelease(const std::filesystem::path& earlier_signature, std::optional<std::uint64_t> given);

// Seconds since the epoch, UTC, `days` days from now.
std::uint64_t ExpiryAfterDays(std::uint64_t days);

}  // namespace publish
