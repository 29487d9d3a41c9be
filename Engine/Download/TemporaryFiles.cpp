// Temporary names unique to the process, and the sweep of what killed launchers
// left under theirs.
#include "Engine/Download/TemporaryFiles.h"

#include <cstdint>
#include <cstdio>
#include <set>

#include "Platform/FileReplace.h"
#include "Platform/FileSystem.h"
#include "Platform/Files.h"
#include "Platform/ListedPaths.h"
#include "Platform/Process.h"
#include "Framework/RunLog.h"
#include "Platform/Text.h"
#include "Engine/Removal/DroppedFiles.h"

namespace {

constexpr std::size_t kDigestDigits = 16;

// FNV-1a over the name's bytes: only two names in one folder need to differ.
std::uint64_t NameDigest(std::string_view name) {
  std::uint64_t digest = 0xcbf29ce484222325ull;
  for (const char c : name) {
    digest ^= static_cast<unsigned char>(c);
    digest *= 0x100000001b3ull;
  }
  return digest;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// The folder of a listed path in its normalized, native form; empty for a name in
// the installation folder itself.
std::string ListedFolder(std::string_view listed_path) {
  const std::string normalized = NormalizedListedPath(listed_path);
  const std::size_t cut = normalized.rfind('\\');
  return cut == std::string::npos ? std::string() : platform::NativePath(normalized.substr(0, cut));
}

// The listed paths in their normalized form, compared as this system's file
// system compares names: a file the list names is the game's, whatever its name.
class ListedNames {
 public:
  explicit ListedNames(const std::vector<File>& list) {
    for (const File& entry : list) {
      if (entry.path.empty()) continue;
      const std::string normalized = NormalizedListedPath(entry.path);
      if (platform::FileSystemNameCase() == platform::NameCase::Ignored) {
        folded_.insert(normalized);
      } else {
        exact_.insert(normalized);
      }
    }
  }
  bool Names(std::string_view native_path) const {
    const std::string normalized = NormalizedListedPath(native_path);
    return exact_.contains(normalized) || folded_.contains(normalized);
  }

 private:
  std::set<std::string> exact_;
  std::set<std::string, platform::TextLessIgnoreCase> folded_;
};

void SweepFolder(const std::string& folder, const ListedNames& listed) {
  const std::string where = folder.empty() ? std::string(".") : folder;
  // Through a link the folder could be anywhere: nothing there is the launcher's.
  const platform::LinkSearch links = platform::FindSymbolicLink(where);
  if (links.link || links.failure) return;
  const auto names = platform::FolderEntryNames(where);
  if (!names) return;  // a folder not made yet holds nothing to remove
  for (const std::string& name : *names) {
    if (!IsLeftoverTemporaryName(name)) continue;
    const std::string path = folder.empty() ? name : platform::JoinPath(folder, name);
    if (listed.Names(path)) continue;
    if (const auto failure = platform::RemoveFileIfPresent(path)) {
      platform::LogLine("a leftover of an interrupted run could not be removed: \"" + path + "\" (" + failure->text + ")");
    } else {
      platform::LogLine("removed the leftover of an interrupted run \"" + path + "\"");
    }
  }
}

}  // namespace

std::string NameDigestText(std::string_view name) {
  char digest[kDigestDigits + 1];
  std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(NameDigest(name)));
  return digest;
}

std::string TemporaryPathFor(const std::string& target) {
  const std::string folder = platform::ParentFolder(target);
  const std::string name = target.substr(folder.size());
  return folder + "." + NameDigestText(name) + "-" + std::to_string(platform::CurrentProcessId()) + kTemporarySuffix;
}

bool IsLeftoverTemporaryName(std::string_view name) {
  const std::string_view suffix = kTemporarySuffix;
  if (!name.ends_with(suffix) || name.size() == suffix.size()) return false;
  const std::string_view stem = name.substr(0, name.size() - suffix.size());
  // ".<digest>-<pid>": this form is ours only with our own process id.
  if (stem.size() > 2 + kDigestDigits && stem[0] == '.' && stem[1 + kDigestDigits] == '-') {
    bool digest = true;
    for (std::size_t i = 1; i <= kDigestDigits; ++i) digest = digest && IsHexDigit(stem[i]);
    const std::string_view pid = stem.substr(2 + kDigestDigits);
    if (digest && pid == std::to_string(platform::CurrentProcessId())) return false;
  }
  return true;
}

void RemoveTemporaryLeftovers(const std::vector<File>& list, std::string_view game_exe) {
  try {
    std::set<std::string> folders = {std::string()};
    if (IsContainedPath(game_exe)) folders.insert(ListedFolder(game_exe));
    for (const File& entry : list) {
      if (!entry.path.empty()) folders.insert(ListedFolder(entry.path));
    }
    const ListedNames listed(list);
    for (const std::string& folder : folders) SweepFolder(folder, listed);
  } catch (...) {
    // Short of memory: the leftovers wait for a later run.
  }
}
