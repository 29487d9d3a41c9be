#pragma once
// Signed releases: the maker's key pair and files.xml.sig (format in
// Core/ListSignatureFormat.h). Main thread.

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Ed25519.h"

namespace publish {

inline constexpr std::uint64_t kDefaultExpiryDays = 28;
// A signed list is valid for a year at most: a list (and the key's signature on
// it) that a server may replay for longer would let it freeze players that long.
inline constexpr std::uint64_t kLongestExpiryDays = 365;

struct SigningOptions {
  std::filesystem::path keyFile{};       // the private key (PEM, PKCS#8)
  std::optional<std::uint64_t> release{};  // given; otherwise the earlier output's + 1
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

// The release number of this publish: `given` when set, else the earlier output's
// release + 1, else 1 (no earlier signature). The earlier number counts only when
// its signature verifies over the earlier files.xml with one of `known_keys` (the
// signing key, and the keys the --self launcher trusts): a number that someone
// else wrote or signed says nothing. Throws PublishError when `given` is not
// greater than a verified earlier release (launchers that accepted it would refuse
// the list), or when no release is given and the earlier signature cannot be read
// or verified; the message says to give --release then.
std::uint64_t NextRelease(const std::filesystem::path& output_folder,
                          const std::vector<platform::Ed25519PublicKey>& known_keys,
                          std::optional<std::uint64_t> given);

// Seconds since the epoch, UTC, `days` days from now.
std::uint64_t ExpiryAfterDays(std::uint64_t days);

}  // namespace publish
