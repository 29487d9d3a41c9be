// The file list's entry record, its digest text, the path order of the entry set,
// the containment rule for listed paths and the two path text conversions.

#include "Core/FileUtils.h"

#include <algorithm>

#include <bit>
#include <string>
#include <utility>

#include "Framework/Exception.h"
#include "Platform/Files.h"
#include "Framework/MessageBox.h"
#include "Platform/Text.h"

namespace {

constexpr std::size_t kDigestTextLength = 32;

// Value of one hexadecimal digit after lower-casing, or -1 when it is none.
int HexDigitValue(char c) {
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Bytes of the UTF-8 sequence that begins with `lead` (1 for a stray byte).
std::size_t Utf8SequenceLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

[[noreturn]] void ThrowInvalidHash(std::string_view text) {
  throw platform::Exception("Invalid hash: " + std::string(text));
}

// Reads the first 32 characters of `text` into `entry.hash`; the caller has made
// sure that there are at least 32.
void ReadDigestDigits(std::string_view text, File& entry) {
  for (std::size_t i = 0; i < entry.hash.size(); ++i) {
    const int high = HexDigitValue(text[2 * i]);
    const int low = HexDigitValue(text[2 * i + 1]);
    if (high < 0 || low < 0) ThrowInvalidHash(text);
    entry.hash[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
}

void ShowTooLongWarning(std::string_view value) {
  ShowMessageBox("Too long: \"" + std::string(value) + "\"", "Warning", platform::MessageIcon::Warning);
}

bool IsFolderSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

File::File(bool critical, bool once, std::string path, std::string_view hash_text, std::uint64_t size,
           std::uint64_t timestamp)
    : critical(critical), once(once), path(std::move(path)), size(size), timestamp(timestamp) {
  ParseHash(hash_text, *this);
}

double File::TimestampValue() const { return std::bit_cast<double>(timestamp); }

// Comparisons with NaN are false, so NaN fails both bounds.
bool IsDateTime(double value) { return value >= 0.0 && value < kEndOfLastDate; }

void ParseHash(std::string_view text, File& entry) {
  // Only ASCII characters can be digits, so a text of 32 bytes that is not 32
  // characters long fails the digit check below with the same message.
  if (text.size() != kDigestTextLength) ThrowInvalidHash(text);
  ReadDigestDigits(text, entry);
}

void ParseHashPrefix(std::string_view text, File& entry) {
  if (text.size() < kDigestTextLength) ThrowInvalidHash(text);
  ReadDigestDigits(text, entry);
}

bool FilePathLess::operator()(const File& a, const File& b) const {
  return platform::CompareTextIgnoreCase(a.path, b.path) < 0;
}

std::optional<std::array<std::uint8_t, 32>> ParseSha256Hex(std::string_view text) {
  if (text.size() != 64) return std::nullopt;
  const auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::array<std::uint8_t, 32> digest{};
  for (std::size_t i = 0; i < digest.size(); ++i) {
    const int high = nibble(text[2 * i]);
    const int low = nibble(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    digest[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return digest;
}

bool IsPlainRelativeAddress(std::string_view address) {
  if (address.empty() || address.size() > kMaxObjectAddressLength) return false;
  const auto allowed = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/';
  };
  if (!std::all_of(address.begin(), address.end(), allowed)) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = address.find('/', start);
    const std::string_view name = address.substr(start, end == std::string_view::npos ? end : end - start);
    if (name.empty() || name == "." || name == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

bool IsContainedPath(std::string_view path) {
  if (!path.empty() && IsFolderSeparator(path.front())) return false;
  // A drive letter ("C:") or any other name followed by ":" would leave the folder
  // on the system the list is written for.
  // The second character, not byte: after a letter such as "é" the ":" stands at
  // the third byte.
  if (!path.empty()) {
    const std::size_t second = Utf8SequenceLength(static_cast<unsigned char>(path.front()));
    if (second < path.size() && path[second] == ':') return false;
  }
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !IsFolderSeparator(path[end])) ++end;
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

std::string FromUtf8(std::string_view bytes) {
  // Decoding and encoding again replaces every invalid sequence with U+FFFD.
  std::string text = platform::Utf16ToUtf8(platform::Utf8ToUtf16(bytes));
  if (platform::Utf16Length(text) >= kMaxConvertedLength) {
    ShowTooLongWarning(text);
    text = platform::TruncateToUtf16Units(text, kMaxConvertedLength);
  }
  return text;
}

std::string ToUtf8(std::string_view text) {
  std::string bytes = platform::Utf16ToUtf8(platform::Utf8ToUtf16(text));
  if (bytes.size() >= kMaxConvertedLength) {
    ShowTooLongWarning(bytes);
    std::size_t cut = kMaxConvertedLength;
    // Step back over continuation bytes so that no character is split.
    while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) --cut;
    bytes.resize(cut);
  }
  return bytes;
}

std::string PathBesideGame(std::string_view game_exe, std::string_view file_name) {
  const std::size_t last = game_exe.find_last_of("\\/:");
  const std::string_view folder = last == std::string_view::npos ? std::string_view() : game_exe.substr(0, last + 1);
  return platform::ExecutableFolder() + platform::NativePath(folder) + std::string(file_name);
}
