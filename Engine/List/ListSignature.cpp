/*
 * Decides whether a downloaded update list may be used, and keeps the memory of which releases
 * were accepted. Check pulls the signature into bytes_, reads release.dat and hands both to
 * VerifyListSignature, which does no I/O; on acceptance the grown record waits in toRecord_.
 * RequireSha256 follows once the entries are read, and RecordRelease comes last and writes what is
 * waiting. Refusals from Check and RequireSha256 both end in Refuse, which empties that shared
 * state, so a refused list leaves nothing to write.
 */
#include "Engine/List/ListSignature.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include "Framework/Exception.h"
#include "Platform/FileSystem.h"
#include "Platform/Files.h"
#include "Framework/MessageBox.h"
#include "Engine/FixedNumbers.h"
#include "Engine/ProgressReporter.h"
#include "Core/ListSignatureFormat.h"
#include "Core/FileUtils.h"

namespace {

ListVerdict Refusal(std::string reason) { return ListVerdict{false, 0, std::move(reason)}; }

// A clock set before 1970 gives a negative count, which the cast would turn into a huge time that
// makes lists look expired; it counts as 0 instead.
std::uint64_t SecondsNow() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

}  // namespace

ListVerdict VerifyListSignature(const TrustedKeys& keys, std::span<const std::uint8_t> signature_file,
                                std::span<const std::uint8_t> list, std::uint64_t now,
                                std::uint64_t highest_accepted) {
  if (keys.GetState() == TrustedKeys::State::Damaged)
    return Refusal("the launcher's list of trusted keys is damaged (" + keys.Damage() + "); install the launcher again");
  Parsed<SignatureFile> read = ReadSignatureFile(signature_file);
  if (!read.value) return Refusal(std::string(kListSignatureName) + " is malformed: " + read.error);
  const SignatureFile& file = *read.value;
  // The header is still unverified here, so its key identifier serves only to pick the key. Expiry
  // and release are judged after the signature check below, because only then are they known to be
  // what the signer wrote.
  const auto key = keys.Find(file.header.key);
  if (!key) return Refusal("the list is signed with key " + HexDigits(file.header.key) + ", which this launcher does not trust");
  if (!platform::Ed25519Supported())
    return Refusal("this build of the launcher cannot check Ed25519 signatures (not supported on this system), so it accepts no signed list");
  if (!platform::VerifyEd25519(*key, SignedMessage(file.signedHeader, list), file.signature))
    return Refusal("the signature does not match files.xml (the list or its signature was changed)");
  // The expiry second itself is already too late: with expires 1000, a list passes at 999 and is
  // refused at 1000.
  if (file.header.expires <= now) {
    return Refusal("the list expired at " + std::to_string(file.header.expires) + " (seconds since 1970 UTC), on " +
                   UtcDateText(file.header.expires) + ", and this computer's clock says " + UtcDateText(now) +
                   "; the server serves an outdated release, or this computer's clock is wrong");
  }
  // An equal release passes, so the current list can be checked again on every run: after release
  // 7, another 7 is accepted and 6 is refused.
  if (file.header.release < highest_accepted)
    return Refusal("the list's release " + std::to_string(file.header.release) +
                   " is older than release " + std::to_string(highest_accepted) + " accepted before");
  return ListVerdict{true, file.header.release, {}, file.header.key};
}

// Check goes on with an empty record but refuses the list when it gets nothing. A path that
// exists, even as a folder, must therefore not count as absent, or earlier releases would be
// forgotten.
std::optional<AcceptedReleases> ReadAcceptedReleases(const std::string& path) {
  // No file yet: no release was accepted before.
  if (!platform::FileExists(path) && !platform::DirectoryExists(path)) return AcceptedReleases();
  // The largest file of the new form, and one byte to tell a longer one.
  constexpr std::size_t kLargest = 32 + kMostReleaseRecords * 40;
  const auto bytes = platform::ReadFileBytes(path, kLargest + 1);
  if (!bytes || bytes->size() > kLargest) return std::nullopt;
  return AcceptedReleases::FromBytes(*bytes);
}

std::optional<std::uint64_t> ReadAcceptedRelease(const std::string& path) {
  const std::optional<AcceptedReleases> releases = ReadAcceptedReleases(path);
  if (!releases) return std::nullopt;
  return releases->Highest();
}

ListSignature::Outcome ListSignature::Check(CURL* handle, std::span<const std::uint8_t> list) {
  // Drops what an earlier Check left, so that no return below leaves an old release for
  // RecordRelease to write.
  toRecord_.reset();
  const TrustedKeys& keys = settings_.trustedKeys;
  if (!keys.SignatureRequired()) return Outcome::Accepted;
  const Fetched fetched = FetchSignature(handle);
  if (!fetched.ok) return Refuse(fetched.reason);

  const std::string release_path = PathBesideGame(settings_.gameExe, kReleaseFileName);
  const std::optional<AcceptedReleases> accepted = ReadAcceptedReleases(release_path);
  if (!accepted) {
    return Refuse("\"" + release_path +
                  "\" is not 8 readable bytes nor a list of releases per key; remove it to accept the current release");
  }

  const ListVerdict verdict = VerifyListSignature(keys, bytes_, list, SecondsNow(), accepted->HighestFor(keys));
  bytes_.clear();
  if (!verdict.accepted) return Refuse(verdict.reason);
  // Accept works on a copy so that the result can be compared with what was read. When they are
  // equal, toRecord_ stays empty and RecordRelease returns at once.
  AcceptedReleases grown = *accepted;
  grown.Accept(verdict.key, verdict.release, keys);
  if (grown != *accepted) toRecord_ = std::move(grown);
  return Outcome::Accepted;
}

void ListSignature::RecordRelease() {
  if (!toRecord_) return;
  const std::string release_path = PathBesideGame(settings_.gameExe, kReleaseFileName);
  const std::string text = toRecord_->Text();
  // Emptied before the write, so a second call does nothing even when this one throws.
  toRecord_.reset();
  // On a fresh install the game's folder, where release.dat lives beside
  // data.dat, does not exist yet.
  platform::Status written = platform::CreateFolderTree(platform::ParentFolder(release_path));
  // Tried only when the folder is there; the exception below carries the error of whichever step
  // failed first.
  if (written) written = platform::WriteFileAtomically(release_path, text.data(), text.size());
  if (!written) throw platform::Exception("Cannot create file \"" + release_path + "\". " + written.Error().text);
}

ListSignature::Fetched ListSignature::FetchSignature(CURL* handle) {
  bytes_.clear();
  const std::string url = settings_.serverAddress + kListSignatureName;
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &ListSignature::WriteCallback);
  SetTransferDefaults(handle, settings_);
  const CURLcode result = Perform(handle);
  // Stays 0 when no HTTP response arrived, so a failed connection passes the status test below and
  // is reported with libcurl's own reason.
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  // Also removes the pointer to this object and the callback, so the next transfer on the shared
  // handle does not write here.
  curl_easy_reset(handle);
  // The size is tested as well, because a write error alone does not show that the file was too
  // long.
  if (result == CURLE_WRITE_ERROR && bytes_.size() > kLargestSignatureFile)
    return {false, std::string(kListSignatureName) + " is longer than " + std::to_string(kLargestSignatureFile) + " bytes"};
  // An error page is no signature: the file is missing on the server.
  if (status >= 400)
    return {false, std::string(kListSignatureName) + " is missing on the server (HTTP status " + std::to_string(status) + ")"};
  if (result != CURLE_OK)
    return {false, std::string(kListSignatureName) + " could not be fetched: " + curl_easy_strerror(result)};
  return {true, {}};
}

std::size_t ListSignature::WriteCallback(char* data, std::size_t size, std::size_t count, void* target) {
  auto& check = *static_cast<ListSignature*>(target);
  const std::size_t length = size * count;
  // An exception must not pass through libcurl's C code, so the work runs inside Guard.
  return check.Guard([&]() -> std::size_t {
    // Anything beyond the longest signature file aborts the transfer.
    const std::size_t kept = std::min(length, kLargestSignatureFile + 1 - check.bytes_.size());
    // bytes_ never grows past the limit plus one, so the subtraction above cannot wrap. Were the
    // limit 100, with 90 bytes held and 20 arriving, 11 would be kept and 0 returned, leaving the
    // 101 bytes by which FetchSignature recognizes the overrun.
    check.bytes_.insert(check.bytes_.end(), data, data + kept);
    return kept == length ? length : 0;
  });
}

ListSignature::Outcome ListSignature::RequireSha256(std::span<const File> entries, const File& launcher_entry) {
  if (!settings_.trustedKeys.SignatureRequired()) return Outcome::Accepted;
  if (const auto missing = MissingSha256(entries, launcher_entry)) return Refuse(*missing);
  return Outcome::Accepted;
}

std::optional<std::string> MissingSha256(std::span<const File> entries, const File& launcher_entry) {
  // An empty path means the list has no launcher entry, so there is nothing to demand of it.
  if (!launcher_entry.path.empty() && !launcher_entry.sha256)
    return "the launcher's entry \"" + launcher_entry.path + "\" has no sha256 attribute of 64 hexadecimal digits";
  for (const File& entry : entries) {
    if (!entry.sha256) return "the entry \"" + entry.path + "\" has no sha256 attribute of 64 hexadecimal digits";
  }
  return std::nullopt;
}

ListSignature::Outcome ListSignature::Refuse(const std::string& reason) {
  bytes_.clear();
  // RequireSha256 can refuse after Check has accepted; without this, the refused list's release
  // could still be recorded.
  toRecord_.reset();
  progress_.Record().SetStatusIndex(message::kCouldNotUpdate);
  // The full stop is added here, so reasons are passed without one.
  platform::ShowMessageBox("The update list was refused: " + reason + ".", kListRefusedCaption,
                           platform::MessageIcon::Error);
  progress_.Record().SetStatusText(progress_.Message(message::kCouldNotUpdate));
  progress_.Apply();
  return Outcome::Refused;
}
