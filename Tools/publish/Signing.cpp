/*
 * Makes and loads the Ed25519 key files, and works out the release number and expiry time of a
 * signed list. NextRelease checks the earlier signature against the files.xml beside it, so it has
 * to run while the earlier output is still in place. Its caller supplies the public keys, the
 * signing key's among them, so LoadSigningKey comes first. Failures are thrown as PublishError.
 */
#include "Tools/publish/Signing.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ostream>

#include "Platform/ExclusiveFile.h"
#include "Platform/Files.h"
#include "Tools/publish/PublishError.h"
#include "Core/ListSignatureFormat.h"

namespace publish {

namespace fs = std::filesystem;

namespace {

// The span borrows the string's memory, so the string must outlive every use of the result.
std::span<const std::uint8_t> AsBytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void WriteNew(const fs::path& path, const std::string& text, platform::NewFileReaders readers) {
  // WriteNewFile returns 0 or an errno value. EEXIST is still possible here, since a file can
  // appear after MakeKeyPair has looked.
  if (const int error = platform::WriteNewFile(path.string(), AsBytes(text), readers); error != 0) {
    throw PublishError("\"" + path.string() + "\": " +
                       (error == EEXIST ? std::string("already exists; a key is never overwritten")
                                        : "cannot be written (" + std::string(std::strerror(error)) + ")"));
  }
}

}  // namespace

void MakeKeyPair(const fs::path& key_file, std::ostream& out) {
  const fs::path public_file = key_file.string() + ".pub";
  for (const fs::path& path : {key_file, public_file}) {
    std::error_code ignored;
    // symlink_status does not follow links, so a dangling link also counts as taken. Both paths
    // are checked before anything is written, so a leftover .pub file stops the run with no
    // private key made.
    if (fs::symlink_status(path, ignored).type() != fs::file_type::not_found) {
      throw PublishError("\"" + path.string() + "\": already exists; a key is never overwritten");
    }
  }
  const std::optional<platform::Ed25519SigningKey> key = platform::Ed25519SigningKey::Generate();
  if (!key) throw PublishError("the crypto library could not make an Ed25519 key");
  const std::string public_pem = platform::PublicKeyPem(key->PublicKey());
  WriteNew(key_file, key->PrivateKeyPem(), platform::NewFileReaders::OwnerOnly);
  // The private key's write stands outside this try, so a failure there never deletes a file that
  // was already present. Past that point the file is ours, and leaving it after a failed public
  // write would block the next run.
  try {
    WriteNew(public_file, public_pem, platform::NewFileReaders::Everyone);
  } catch (const PublishError&) {
    std::error_code ignored;
    fs::remove(key_file, ignored);
    throw;
  }
  out << "publish: private key written to " << key_file.string() << " (readable only by you; keep it secret)\n"
      << "publish: public key written to " << public_file.string() << ", key id "
      << HexDigits(platform::KeyIdOf(key->PublicKey())) << ":\n"
      << public_pem;
}

platform::Ed25519SigningKey LoadSigningKey(const fs::path& key_file) {
  const auto bytes = platform::ReadFileBytes(key_file.string(), 1 << 16);
  if (!bytes) {
    throw PublishError("--sign \"" + key_file.string() + "\": cannot read (" + std::strerror(errno) + ")");
  }
  std::optional<platform::Ed25519SigningKey> key =
      platform::Ed25519SigningKey::FromPem(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!key) {
    throw PublishError("--sign \"" + key_file.string() +
                       "\": holds no unencrypted Ed25519 private key in PEM form (make one with publish keygen)");
  }
  return std::move(*key);
}

std::uint64_t NextRelease(const fs::path& output_folder, const std::vector<platform::Ed25519PublicKey>& known_keys,
                          std::optional<std::uint64_t> given) {
  const fs::path signature_path = output_folder / kListSignatureName;
  std::optional<std::uint64_t> earlier;
  std::string unverified;  // why the earlier number does not count
  std::error_code ignored;
  if (fs::exists(signature_path, ignored)) {
    const auto bytes = platform::ReadFileBytes(signature_path.string(), kLargestSignatureFile + 1);
    const Parsed<SignatureFile> read = bytes ? ReadSignatureFile(*bytes) : Parsed<SignatureFile>{};
    if (!read.value) {
      unverified = "cannot read the earlier release number (" + (bytes ? read.error : std::string(std::strerror(errno))) + ")";
    } else {
      const SignatureFile& file = *read.value;
      // The key id in the header only selects a candidate; the signature check below decides
      // whether the number counts.
      const auto key = std::find_if(known_keys.begin(), known_keys.end(),
                                    [&](const auto& known) { return platform::KeyIdOf(known) == file.header.key; });
      const auto list = platform::ReadFileBytes((output_folder / "files.xml").string());
      // The end test has to come first, because the next condition dereferences key. A files.xml
      // that cannot be read is treated like a signature that does not match.
      if (key == known_keys.end()) {
        unverified = "the earlier release " + std::to_string(file.header.release) + " is signed with key " +
                     HexDigits(file.header.key) + ", which is neither the signing key nor one the --self launcher trusts";
      } else if (!list || !platform::VerifyEd25519(*key, SignedMessage(file.signedHeader, *list), file.signature)) {
        unverified = "the earlier release " + std::to_string(file.header.release) +
                     "'s signature does not match the earlier files.xml (someone changed one of them)";
      } else {
        earlier = file.header.release;
      }
    }
  }
  // A given number is accepted even when the earlier one is unverified, which is the way out of
  // the error below. With a verified earlier release 7, a given 7 is refused and 8 is returned.
  if (given) {
    if (earlier && *given <= *earlier) {
      throw PublishError("--release " + std::to_string(*given) + " is not greater than the earlier output's release " +
                         std::to_string(*earlier) + "; launchers refuse a lower release");
    }
    return *given;
  }
  // Falling back to 1 here could put the new release below one that launchers already accepted.
  if (!unverified.empty()) {
    throw PublishError("\"" + signature_path.string() + "\": " + unverified +
                       ". Give the next release number with --release NUMBER, above the last release you published "
                       "(docs/signing.md, \"When a key is lost or stolen\")");
  }
  if (!earlier) return 1;
  // Adding 1 to UINT64_MAX would wrap to 0.
  if (*earlier == UINT64_MAX) throw PublishError("the earlier output's release is the largest possible number");
  return *earlier + 1;
}

std::uint64_t ExpiryAfterDays(std::uint64_t days) {
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  // A day has 86400 seconds, so 28 days add 2,419,200. The limit kLongestExpiryDays is not applied
  // here.
  return static_cast<std::uint64_t>(now.count()) + days * 86400;
}

}  // namespace publish
