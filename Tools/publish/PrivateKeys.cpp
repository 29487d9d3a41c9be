#include "Tools/publish/PrivateKeys.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "Platform/Files.h"
#include "Tools/publish/PublishError.h"

namespace publish {

namespace fs = std::filesystem;

namespace {

bool Inside(const fs::path& path, const fs::path& folder) {
  const auto [folder_end, path_end] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return folder_end == folder.end();
}

// The folder as the file system names it (links resolved); a folder that does
// not exist yet keeps its given, normalised name.
fs::path Resolved(const fs::path& path) {
  std::error_code ignored;
  const fs::path resolved = fs::weakly_canonical(fs::absolute(path), ignored);
  return resolved.empty() ? fs::absolute(path).lexically_normal() : resolved;
}

constexpr std::string_view kBegin = "-----BEGIN ";
constexpr std::string_view kEnd = "PRIVATE KEY-----";
// The longest PEM label before "PRIVATE KEY" that is looked for ("ENCRYPTED ",
// "RSA ", "OPENSSH " and the like).
constexpr std::size_t kLongestLabel = 32;

// True when `text` holds "-----BEGIN <label>PRIVATE KEY-----" with a label of
// capitals, digits and spaces.
bool HoldsPrivateKeyLine(std::string_view text) {
  for (std::size_t at = text.find(kEnd); at != std::string_view::npos; at = text.find(kEnd, at + 1)) {
    const std::size_t from = at > kLongestLabel + kBegin.size() ? at - kLongestLabel - kBegin.size() : 0;
    const std::size_t begin = text.substr(from, at - from).rfind(kBegin);
    if (begin == std::string_view::npos) continue;
    const std::string_view label = text.substr(from + begin + kBegin.size(), at - from - begin - kBegin.size());
    if (std::all_of(label.begin(), label.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' '; }))
      return true;
  }
  return false;
}

// Reads `path` in pieces that overlap by more than a marker line.
bool FileHoldsPrivateKey(const fs::path& path) {
  platform::FileHandle file = platform::FileHandle::OpenForRead(path.string());
  if (!file.Valid()) throw PublishError("\"" + path.string() + "\": cannot read (" + file.Error().text + ")");
  constexpr std::size_t kOverlap = kLongestLabel + kBegin.size() + kEnd.size();
  std::vector<char> buffer(1 << 20);
  std::size_t kept = 0;
  for (;;) {
    const auto count = file.Read(buffer.data() + kept, buffer.size() - kept);
    if (!count) throw PublishError("\"" + path.string() + "\": cannot read (" + file.Error().text + ")");
    if (*count == 0) return false;
    const std::size_t filled = kept + *count;
    if (HoldsPrivateKeyLine(std::string_view(buffer.data(), filled))) return true;
    kept = std::min(filled, kOverlap);
    std::memmove(buffer.data(), buffer.data() + filled - kept, kept);
  }
}

}  // namespace

void CheckSigningKeyPlace(const fs::path& key_file, const fs::path& game_folder, const fs::path& output_folder) {
  const fs::path key = Resolved(key_file);
  if (Inside(key, Resolved(game_folder))) {
    throw PublishError("--sign \"" + key_file.string() + "\": the private key lies inside the game folder \"" +
                       game_folder.string() + "\", so every player would receive it. Keep it outside the game "
                       "folder and the output folder (docs/signing.md)");
  }
  if (Inside(key, Resolved(output_folder))) {
    throw PublishError("--sign \"" + key_file.string() + "\": the private key lies inside the output folder \"" +
                       output_folder.string() + "\", which publish replaces (and the server serves). Keep it "
                       "outside the game folder and the output folder (docs/signing.md)");
  }
}

void CheckNoPrivateKeys(const std::vector<GameFile>& files, PrivateKeyFiles allowed) {
  if (allowed == PrivateKeyFiles::Allow) return;
  for (const GameFile& file : files) {
    if (FileHoldsPrivateKey(file.source)) {
      throw PublishError("\"" + file.source.string() + "\" holds a PEM private key (a line \"-----BEGIN ... PRIVATE "
                         "KEY-----\"), which every player would receive. Take it out of the game folder, or give "
                         "--allow-private-keys if it is meant to be published");
    }
  }
}

}  // namespace publish
