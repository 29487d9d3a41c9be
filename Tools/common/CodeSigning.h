#pragma once
// Authenticode signatures of Windows executables, made and judged with
// osslsigncode (run as a program, found on PATH). A signature covers every byte
// packsmith writes into a launcher (its resource bundle), so a launcher is signed
// after its last packsmith change; packsmith's own writes remove the signature and
// say so. Main thread.

#include <optional>
#include <span>
#include <string>

namespace packsmith {

// True when `bytes` are a Windows executable (a PE image).
bool IsWindowsExecutable(std::span<const std::uint8_t> bytes);

// True when `bytes` carry a certificate table (a signature, intact or not).
bool CarriesSignature(std::span<const std::uint8_t> bytes);

enum class SignatureState {
  NotWindows,  // no Windows executable: nothing to sign
  Unsigned,    // a Windows executable without a signature
  Intact,      // signed, and the signed digest matches the file
  Broken,      // signed, but the file changed since, or the signature cannot be read
};

struct SignatureVerdict {
  SignatureState state = SignatureState::NotWindows;
  std::string detail;  // for Broken: which check failed; for Intact: the signer, when known
};

// Judges the signature of the file at `path`: the certificate table's place in the
// file, then osslsigncode verify's own digest comparison (whether the signer's
// certificate is trusted is the player's system's question, not this one's).
// Throws platform::Exception when the file cannot be read or osslsigncode cannot
// be started for a signed file.
SignatureVerdict JudgeSignature(const std::string& path);

struct SigningRequest {
  std::string certificate;   // PEM file: the signing certificate (and its chain)
  std::string key;           // PEM file: its private key
  std::string timestampUrl;  // an RFC 3161 time-stamping service; empty for none
  std::string description;   // the program's name shown by the system's prompt; may be empty
  std::string url;           // the program's web address shown with it; may be empty
};

// Signs the Windows executable at `path` in place (SHA-256 Authenticode); an
// existing signature is replaced. The file is replaced only when osslsigncode
// succeeded. Throws platform::Exception naming the failed step (not a Windows
// executable, a certificate or key that cannot be read, osslsigncode missing or
// refusing, with its message).
void SignExecutable(const std::string& path, const SigningRequest& request);

// The warning packsmith prints when a write removed the signature of `path`.
std::string SignatureRemovedWarning(const std::string& path);

}  // namespace packsmith
