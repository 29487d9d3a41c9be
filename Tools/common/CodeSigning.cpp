/*
 * Judges and makes signatures of Windows executables by combining its own look at the PE bytes
 * with runs of an external signing tool. Judging goes from cheap to costly: file type, presence
 * and place of the certificate table, and only then the tool's printed digests. Signing strips an
 * old signature in memory, lets the tool work on copies in a scratch folder, and writes the target
 * as its last step, so an earlier failure leaves the target as it was.
 */
#include "Tools/common/CodeSigning.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "Framework/Exception.h"
#include "Platform/Files.h"
#include "Framework/PeCertificate.h"
#include "Platform/Process.h"
#include "Platform/SafeWrite.h"
#include "Tools/common/ScratchFolder.h"

namespace packsmith {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSigningTool = "osslsigncode";

std::vector<std::uint8_t> ReadWhole(const std::string& path) {
  auto bytes = platform::ReadFileBytes(path);
  if (!bytes) throw platform::Exception("Cannot read " + path + ": " + bytes.Error().text);
  return std::move(*bytes);
}

// The text after `label` on the first line that starts with it (spaces trimmed).
std::optional<std::string> LineValue(const std::string& output, const std::string& label) {
  // Leading blanks are skipped before the label is compared, and blanks and colons after it are
  // dropped: "  Subject : CN=A" with label "Subject" gives "CN=A". A label with nothing behind it
  // gives an empty string, not nullopt.
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    const auto at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line.compare(at, label.size(), label) != 0) continue;
    std::string value = line.substr(at + label.size());
    value.erase(0, value.find_first_not_of(" \t:"));
    while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) value.pop_back();
    return value;
  }
  return std::nullopt;
}


}  // namespace

bool IsWindowsExecutable(std::span<const std::uint8_t> bytes) {
  // The minimum of 0x40 bytes makes the four offset bytes at 0x3C readable and keeps the
  // subtraction of 4 below from wrapping.
  if (bytes.size() < 0x40 || bytes[0] != 'M' || bytes[1] != 'Z') return false;
  const std::size_t header = static_cast<std::size_t>(bytes[0x3C]) | static_cast<std::size_t>(bytes[0x3D]) << 8 |
                             static_cast<std::size_t>(bytes[0x3E]) << 16 | static_cast<std::size_t>(bytes[0x3F]) << 24;
  // The offset comes from the file and may be any 32-bit value, so it is compared with size - 4
  // rather than added to. In a file of 64 bytes the last offset accepted is 60, which leaves just
  // the four bytes of "PE\0\0".
  return header <= bytes.size() - 4 && bytes[header] == 'P' && bytes[header + 1] == 'E' && bytes[header + 2] == 0 &&
         bytes[header + 3] == 0;
}

bool CarriesSignature(std::span<const std::uint8_t> bytes) {
  return platform::FindPeCertificateTable(bytes).has_value();
}

SignatureVerdict JudgeSignature(const std::string& path) {
  const auto bytes = ReadWhole(path);
  if (!IsWindowsExecutable(bytes)) return {SignatureState::NotWindows, ""};
  const auto table = platform::FindPeCertificateTable(bytes);
  if (!table) return {SignatureState::Unsigned, ""};
  // Checked before the tool runs, so a file with bytes behind its table is Broken whatever its
  // digests say.
  if (!platform::EndsFile(*table, bytes)) {
    return {SignatureState::Broken, "its certificate table does not end the file (bytes were added after signing)"};
  }
  const auto verified = platform::RunForOutput(kSigningTool, {"verify", "-in", path});
  if (!verified) {
    throw platform::Exception(std::string("cannot start ") + kSigningTool + " to verify the signature of " + path +
                              " (install it: apt-get install osslsigncode)");
  }
  // The verdict rests on these two printed lines, not on the tool's exit status: a certificate
  // chain that this machine cannot verify still counts as Intact when the digests agree. The
  // labels must match the tool's output word for word, or a signed file is judged unreadable.
  const auto signed_digest = LineValue(verified->output, "Current message digest");
  const auto digest = LineValue(verified->output, "Calculated message digest");
  if (!signed_digest || !digest) {
    return {SignatureState::Broken, std::string("its signature cannot be read (") + kSigningTool + " verify)"};
  }
  if (*signed_digest != *digest) {
    return {SignatureState::Broken, "the file changed after it was signed (its digest is not the signed one)"};
  }
  // The first Subject line names the signer; without one the detail stays empty.
  return {SignatureState::Intact, LineValue(verified->output, "Subject").value_or("")};
}

void SignExecutable(const std::string& path, const SigningRequest& request) {
  auto bytes = ReadWhole(path);
  if (!IsWindowsExecutable(bytes)) {
    throw platform::Exception("sign: " + path + " is not a Windows executable (only .exe files carry a signature)");
  }
  // Both files are read here only to name the wrong option early; the tool opens them again by
  // path.
  for (const auto& [file, what] : {std::pair{request.certificate, "--cert"}, std::pair{request.key, "--key"}}) {
    if (!platform::ReadFileBytes(file, 1 << 20)) throw platform::Exception(std::string("sign: ") + what + " " + file + " cannot be read");
  }
  // A signature in place is replaced: the new one is made over the bytes without it.
  if (const auto table = platform::FindPeCertificateTable(bytes)) {
    // The 8 bytes are the table's offset and size in the PE data directory; zeroed, they say that
    // there is no signature. The table itself is cut off only when it ends the file, because
    // resizing would otherwise drop the bytes behind it too.
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(table->directoryEntry), 8, std::uint8_t{0});
    if (platform::EndsFile(*table, bytes)) bytes.resize(table->offset);
  }
  const ScratchFolder scratch("sign");
  const fs::path unsigned_copy = scratch.Path() / "unsigned.exe";
  const fs::path signed_copy = scratch.Path() / "signed.exe";
  platform::SafeWriteFile(unsigned_copy.string(), bytes);
  std::vector<std::string> arguments = {"sign", "-certs", request.certificate, "-key", request.key, "-h", "sha256"};
  // An empty field leaves out its flag as well, so the tool gets no flag with an empty value.
  if (!request.description.empty()) arguments.insert(arguments.end(), {"-n", request.description});
  if (!request.url.empty()) arguments.insert(arguments.end(), {"-i", request.url});
  if (!request.timestampUrl.empty()) arguments.insert(arguments.end(), {"-ts", request.timestampUrl});
  arguments.insert(arguments.end(), {"-in", unsigned_copy.string(), "-out", signed_copy.string()});
  const auto result = platform::RunForOutput(kSigningTool, arguments);
  if (!result) {
    throw platform::Exception(std::string("sign: cannot start ") + kSigningTool +
                              " (install it: apt-get install osslsigncode)");
  }
  // Both conditions are needed: the signed copy is read back below and becomes the new content of
  // the target.
  if (result->status != 0 || !fs::exists(signed_copy)) {
    throw platform::Exception(std::string("sign: ") + kSigningTool + " refused to sign " + path +
                              " (its message is above); the file is unchanged");
  }
  platform::SafeWriteOptions options;
  options.readOnly = platform::ReadOnlyTarget::Replace;
  platform::SafeWriteFile(path, ReadWhole(signed_copy.string()), options);
}

std::string SignatureRemovedWarning(const std::string& path) {
  return "packsmith: warning: " + path + " was signed; this change removed its signature. Sign it again after "
         "your last packsmith change (packsmith sign " + path + " --cert CERT.pem --key KEY.pem)\n";
}

}  // namespace packsmith
