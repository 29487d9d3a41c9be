#pragma once
// release.dat: the highest signed release a launcher accepted, per signing key.
//
// A list is judged against the highest release of the keys the launcher trusts
// now, so a server cannot roll players back to an older signed list; and a key
// that the studio retires (a launcher that no longer trusts it) takes the
// releases it signed with it. So a thief who signed an enormous release number
// with a stolen key blocks players only until their launcher no longer trusts
// that key.
//
// The file is ASCII text: the line "tarnholt-releases 1", then one line per key,
// "<key identifier: 16 lower-case hexadecimal digits> <release, decimal>", each
// ended by LF, at most kMostReleaseRecords of them. Earlier launchers kept one
// number for all keys, 8 bytes little-endian; such a file is still read, its
// number counting for every key trusted now (so an upgrade opens no window for a
// rollback), and it is rewritten in the new form at the next accepted list.
//
// Pure values; any thread (the run's reads and writes the file).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Platform/Ed25519.h"

class TrustedKeys;

inline constexpr std::size_t kMostReleaseRecords = 16;

class AcceptedReleases {
 public:
  struct Record {
    platform::Ed25519KeyId key{};
    std::uint64_t release = 0;
    bool operator==(const Record&) const = default;
  };

  AcceptedReleases() = default;  // nothing accepted yet

  // Reads the file's bytes (either form). Nothing when they are neither.
  static std::optional<AcceptedReleases> FromBytes(std::span<const std::uint8_t> bytes);

  // The highest release recorded for any of `keys` (the number of an earlier
  // launcher's file counts for each of them); 0 when none.
  std::uint64_t HighestFor(const TrustedKeys& keys) const;
  // The highest release recorded for any key.
  std::uint64_t Highest() const;

  // Records that `key`, one of `trusted`, signed the accepted `release`. Records of
  // keys no longer trusted are dropped; an earlier launcher's number becomes a
  // record for each trusted key.
  void Accept(const platform::Ed25519KeyId& key, std::uint64_t release, const TrustedKeys& trusted);

  // The file's text (the new form).
  std::string Text() const;

  bool operator==(const AcceptedReleases&) const = default;

 private:
  std::vector<Record> records_;
  std::optional<std::uint64_t> legacy_;  // an earlier launcher's number, for every key
};
