#pragma once
// The signature check of a signed release, between the list transfer and the
// list's reading. A launcher that trusts a key (TrustedKeys) fetches files.xml.sig
// beside files.xml on the run's handle and accepts the list only when:
// - the signature file is there and well-formed (ListSignatureFormat.h),
// - its key identifier names a trusted key,
// - the signature is valid for the signed header followed by the list's bytes,
// - its expiry time has not passed (a frozen server cannot serve an old list
//   forever),
// - its release number is not lower than the highest accepted before (a server
//   cannot roll players back to an older signed list).
// The highest accepted release per signing key is kept in release.dat beside
// data.dat (Engine/Trust/AcceptedReleases.h; absent: none), and a list is judged against
// the keys the launcher trusts now. The file is replaced safely (temporary name,
// then rename), only once the whole list is accepted (RecordRelease) and only when
// it changes.
//
// A refused list ends the run before anything is read, fetched or written: the
// box "Update list refused" names the check that failed, the status line shows
// message 3. Without trusted keys the check is skipped and nothing is fetched.
//
// Run's thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Engine/Trust/AcceptedReleases.h"
#include "Engine/Download/CurlHandle.h"
#include "Core/FileUtils.h"
#include "Core/TrustedKeys.h"

class ProgressReporter;

inline constexpr const char* kReleaseFileName = "release.dat";
inline constexpr const char* kListRefusedCaption = "Update list refused";

struct ListVerdict {
  bool accepted = false;
  std::uint64_t release = 0;  // the accepted list's release number
  std::string reason;         // why it was refused (empty when accepted)
  platform::Ed25519KeyId key{};  // the accepted list's signing key
};

// Checks `signature_file` for `list` against `keys`, the time `now` (seconds since
// the epoch, UTC) and the highest release accepted before (of the keys trusted
// now). An expired list's refusal gives the expiry and `now` as UTC dates. Pure.
ListVerdict VerifyListSignature(const TrustedKeys& keys, std::span<const std::uint8_t> signature_file,
                                std::span<const std::uint8_t> list, std::uint64_t now,
                                std::uint64_t highest_accepted);

// What RequireSha256 refuses in a signed list: the first of the launcher's entry
// (when the list has one) and `entries` without a SHA-256, named; nothing when
// each has one. Pure; any thread.
std::optional<std::string> MissingSha256(std::span<const File> entries, const File& launcher_entry);

class ListSignature : public TransferTarget {
 public:
  ListSignature(const DownloadSettings& settings, ProgressReporter& progress)
      : settings_(settings), progress_(progress) {}
  ListSignature(const ListSignature&) = delete;
  ListSignature& operator=(const ListSignature&) = delete;

  enum class Outcome { Accepted, Refused };

  // With trusted keys: fetches the signature on `handle` (reset afterwards) and
  // verifies `list` against it; the release to record waits for RecordRelease.
  // Refusal: shows the box and status message 3. Without trusted keys: Accepted,
  // nothing done. Rethrows what a transfer callback threw.
  Outcome Check(CURL* handle, std::span<const std::uint8_t> list);

  // With trusted keys, after Check accepted the list: every entry and the
  // launcher's entry (when the list has one) must carry a SHA-256, which each
  // written file is checked against. Refusal names the first entry without one
  // and shows the box and status message 3, as Check's refusals do. Without
  // trusted keys: Accepted. Run's thread; throws nothing of its own.
  Outcome RequireSha256(std::span<const File> entries, const File& launcher_entry);

  // Once the whole list is accepted: writes release.dat when the release that
  // Check accepted changes it. Does nothing without trusted keys, or when Check
  // did not accept. Throws platform::Exception when release.dat cannot be written.
  void RecordRelease();

 private:
  // The signature file's bytes, or why it could not be fetched.
  struct Fetched {
    bool ok = false;
    std::string reason;
  };
  Fetched FetchSignature(CURL* handle);
  static std::size_t WriteCallback(char* data, std::size_t size, std::size_t count, void* target);
  Outcome Refuse(const std::string& reason);

  const DownloadSettings& settings_;
  ProgressReporter& progress_;
  std::vector<std::uint8_t> bytes_;
  std::optional<AcceptedReleases> toRecord_;  // set by an accepted Check when release.dat changes
};

// The releases accepted before, from release.dat at `path`: none recorded when the
// file is absent, nothing when it exists but cannot be read in either form.
std::optional<AcceptedReleases> ReadAcceptedReleases(const std::string& path);
// The highest release of any key in release.dat at `path` (0 when absent), or
// nothing as for ReadAcceptedReleases.
std::optional<std::uint64_t> ReadAcceptedRelease(const std::string& path);
