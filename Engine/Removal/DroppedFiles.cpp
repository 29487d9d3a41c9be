// Files a release no longer lists: which they are, whether each may go, and the
// kept list they are judged against.
#include "Engine/Removal/DroppedFiles.h"

#include <algorithm>
#include <numeric>
#include <array>
#include <optional>

#include "Platform/Digest.h"
#include "Platform/FileReplace.h"
#include "Platform/FileSystem.h"
#include "Platform/HeldRemoval.h"
#include "Platform/Files.h"
#include "Platform/ListedPaths.h"
#include "Framework/RunLog.h"
#include "Platform/Text.h"
#include "Platform/UpdateScript.h"
#include "Engine/Download/DownloadSettings.h"
#include "Engine/Download/DownloadStream.h"
#include "Engine/List/FileListReader.h"
#include "Engine/List/ListElements.h"
#include "Engine/List/ListSignature.h"
#include "Core/LauncherLock.h"

namespace {

// One entry of a list as this file needs it. `verifiable` is false when the entry
// gave a `sha256` attribute that is not 64 hexadecimal digits: such a file cannot
// be checked as the list asked, so it is never removed.
struct ListedEntry {
  File file;
  bool verifiable = true;
};

// A path as an entry whose path is its normalized form, for comparing with FilePathLess.
File PathKey(std::string_view listed_path) {
  File key;
  key.path = NormalizedListedPath(listed_path);
  return key;
}

// Reads a list's entries as the engine's reader reads them (ReadListedEntries):
// `entries` receives every entry the engine installs, `all_paths` the normalized
// path of each of them and of the launcher entry. A path the list names only in an
// entry the engine leaves out (of size 0, outside the installation) is not named:
// nothing keeps such a file up to date. False when the engine would have refused
// the list's XML. A plain list is read where it lies, without a copy or a tree.
bool ReadKeptEntries(std::span<const std::uint8_t> list, std::vector<ListedEntry>* entries,
                     std::vector<std::string>* all_paths) {
  const ListedEntryVisitor visit = [&](const ListElement& node, File&& file, ListedEntryKind kind) {
    if (all_paths && !file.path.empty()) all_paths->push_back(NormalizedListedPath(file.path));
    if (kind == ListedEntryKind::Launcher || !entries) return;
    ListedEntry entry;
    entry.verifiable = file.sha256.has_value() || !node.Attribute("sha256").has_value();
    entry.file = std::move(file);
    entries->push_back(std::move(entry));
  };
  const auto count = [&](std::size_t children) {
    if (entries) entries->reserve(children);
    if (all_paths) all_paths->reserve(children);
  };
  return ReadListedEntries(list, {}, visit, count).outcome == ListReading::Outcome::Read;
}

// Whether `a` sorts before `b` as FilePathLess sorts paths.
bool PathLess(const std::string& a, const std::string& b) { return platform::CompareTextIgnoreCase(a, b) < 0; }

// A listed path as the file it names: normalized, and on Windows an existing
// file's short (8.3) alias resolved to its long name.
std::string FileKey(std::string_view listed_path) {
  const std::optional<std::string> long_name = platform::LongNameOfListedPath(listed_path);
  return NormalizedListedPath(long_name ? *long_name : listed_path);
}

// The entries of `before` (a kept list's, in its order) whose path `named_now`
// (the new list's normalized paths) does not name in any letter case nor by a
// short alias of its long name, each path once (its first entry). Sorted arrays
// of paths and positions rather than sets of entries: a run that drops files holds
// 100,000 of them here. Sorts `named_now` and adds the long names of its aliases.
std::vector<File> DroppedAmong(std::vector<ListedEntry>& before, std::vector<std::string>& named_now) {
  const std::size_t listed = named_now.size();
  for (std::size_t i = 0; i < listed; ++i) {
    if (const std::optional<std::string> long_name = platform::LongNameOfListedPath(named_now[i]))
      named_now.push_back(NormalizedListedPath(*long_name));
  }
  std::sort(named_now.begin(), named_now.end(), PathLess);

  // A path listed twice keeps its first entry, as the engine reads it.
  std::vector<std::string> keys;
  keys.reserve(before.size());
  for (const ListedEntry& entry : before) keys.push_back(FileKey(entry.file.path));
  // Positions in path order; a stable sort keeps equal paths in list order.
  std::vector<std::uint32_t> order(before.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return PathLess(keys[a], keys[b]); });
  std::vector<bool> first_of_path(before.size(), false);
  for (std::size_t k = 0; k < order.size(); ++k)
    first_of_path[order[k]] = k == 0 || PathLess(keys[order[k - 1]], keys[order[k]]);

  std::vector<File> dropped;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (!first_of_path[i] || std::binary_search(named_now.begin(), named_now.end(), keys[i], PathLess)) continue;
    // A file the kept list cannot vouch for as it asked stays.
    if (!before[i].verifiable) continue;
    dropped.push_back(std::move(before[i].file));
  }
  return dropped;
}

// Whether two listed paths name one file, in any letter case and spelling.
bool SamePath(std::string_view a, std::string_view b) {
  const FilePathLess less;
  const File first = PathKey(a);
  const File second = PathKey(b);
  return !less(first, second) && !less(second, first);
}

// Whether the open file that `read` reads has `entry`'s MD5 and, when it lists
// one, its SHA-256, both digested in one reading pass. Nothing when it cannot be
// read.
std::optional<bool> ContentMatches(const platform::HeldFileRead& read, const File& entry, std::string* why) {
  platform::Digest md5(platform::DigestAlgorithm::Md5);
  std::optional<platform::Digest> sha256;
  if (entry.sha256) sha256.emplace(platform::DigestAlgorithm::Sha256);
  if (!md5.Valid() || (sha256 && !sha256->Valid())) {
    *why = "a digest could not be started";
    return std::nullopt;
  }
  std::vector<std::uint8_t> block(64 * 1024);
  for (;;) {
    const platform::ErrorOr<std::size_t> count = read(block.data(), block.size());
    if (!count) {
      *why = count.Error().text;
      return std::nullopt;
    }
    if (*count == 0) break;
    if (!md5.Update(block.data(), *count) || (sha256 && !sha256->Update(block.data(), *count))) {
      *why = "a digest could not be computed";
      return std::nullopt;
    }
  }
  std::array<std::uint8_t, 16> md5_digest{};
  std::array<std::uint8_t, 32> sha256_digest{};
  if (!md5.Finish(md5_digest) || (sha256 && !sha256->Finish(sha256_digest))) {
    *why = "a digest could not be computed";
    return std::nullopt;
  }
  return md5_digest == entry.hash && (!entry.sha256 || sha256_digest == *entry.sha256);
}

DroppedFileFate FateOf(platform::HeldRemovalOutcome outcome) {
  using Outcome = platform::HeldRemovalOutcome;
  switch (outcome) {
    case Outcome::Removed: return DroppedFileFate::Removed;
    case Outcome::Missing: return DroppedFileFate::Missing;
    case Outcome::ThroughLink: return DroppedFileFate::KeptThroughLink;
    case Outcome::NotRegularFile: return DroppedFileFate::KeptNotRegularFile;
    case Outcome::Declined: return DroppedFileFate::KeptChanged;
    case Outcome::Unreadable: return DroppedFileFate::KeptUnreadable;
    case Outcome::Changed: return DroppedFileFate::KeptChanged;
    case Outcome::Failed: return DroppedFileFate::RemovalFailed;
  }
  return DroppedFileFate::KeptUnreadable;
}

DroppedFile RemoveOne(const File& entry, const std::vector<std::string>& protected_paths) {
  DroppedFile result;
  result.path = entry.path;
  const auto kept = [&](DroppedFileFate fate, std::string detail = {}) {
    result.fate = fate;
    result.detail = std::move(detail);
    return result;
  };
  if (entry.once) return kept(DroppedFileFate::KeptOnce);
  if (!IsContainedPath(entry.path) || platform::ListedPathProblem(entry.path)) return kept(DroppedFileFate::KeptOutside);
  const std::string normalized = NormalizedListedPath(entry.path);
  if (normalized.empty()) return kept(DroppedFileFate::KeptOutside);
  for (const std::string& launcher_file : protected_paths)
    if (SamePath(normalized, launcher_file)) return kept(DroppedFileFate::KeptLauncherFile);

  // Examined, read and removed through held handles: nothing on the path can be
  // swapped for a link between the check and the removal.
  const platform::HeldRemoval removal = platform::RemoveFileThroughHandles(
      normalized, [&](const platform::HeldFileRead& read, std::string* why) { return ContentMatches(read, entry, why); });
  result.fate = FateOf(removal.outcome);
  result.detail = removal.detail;
  if (result.fate != DroppedFileFate::Removed) return result;
  // The folders it left empty, deepest first.
  std::string folder = normalized;
  for (std::size_t i = 0; i < removal.removedFolders; ++i) {
    folder.resize(folder.rfind('\\'));
    result.removedFolders.push_back(folder);
  }
  return result;
}

// `path` relative to the launcher's folder, when it lies there.
std::optional<std::string> InsideLauncherFolder(const std::string& path) {
  const std::string folder = platform::ExecutableFolder();
  if (!path.starts_with(folder)) return std::nullopt;
  return path.substr(folder.size());
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// Fills `block` from `file` as far as the file goes; false (with why) when it
// cannot be read.
bool ReadBlock(platform::FileHandle& file, std::vector<std::uint8_t>& block, std::string* why) {
  std::size_t filled = 0;
  const std::size_t wanted = block.capacity();
  block.resize(wanted);
  while (filled < wanted) {
    const platform::ErrorOr<std::size_t> read = file.Read(block.data() + filled, wanted - filled);
    if (!read) {
      *why = read.Error().text;
      return false;
    }
    if (*read == 0) break;
    filled += *read;
  }
  block.resize(filled);
  return true;
}

// The whole file at `path`, read into an array of its size: a list of 100,000
// entries is 11 MB, and an array grown as it is read would hold it twice over. A
// file longer than `largest` bytes (the bound a list from the server has) is not
// read: an error that says so.
platform::ErrorOr<std::vector<std::uint8_t>> ReadWholeList(const std::string& path, std::uint64_t largest) {
  const auto too_large = [&] {
    return platform::SystemError{0, "it is larger than " + std::to_string(largest) + " bytes, the largest list taken"};
  };
  platform::FileHandle file = platform::FileHandle::OpenForRead(path);
  if (!file.Valid()) return file.Error();
  std::vector<std::uint8_t> bytes;
  // One byte more than the file's size: its end is seen by a read of 0.
  if (const std::optional<std::uint64_t> size = platform::RegularFileSize(path)) {
    if (*size > largest) return too_large();
    bytes.reserve(*size + 1);
  }
  for (;;) {
    const std::size_t filled = bytes.size();
    if (filled > largest) return too_large();  // it grew since
    if (filled == bytes.capacity()) bytes.reserve(filled + 64 * 1024);
    bytes.resize(bytes.capacity());
    const platform::ErrorOr<std::size_t> read = file.Read(bytes.data() + filled, bytes.size() - filled);
    if (!read) return read.Error();
    bytes.resize(filled + *read);
    if (*read == 0) return bytes;
  }
}

// Whether the files at `a` and `b` hold the same bytes, read side by side block by
// block: a run whose list did not change compares it with the kept one without
// holding either whole. Nothing when one cannot be read; then `which` names it
// and `why` says why.
std::optional<bool> SameContent(const std::string& a, const std::string& b, std::string* which, std::string* why) {
  platform::FileHandle first = platform::FileHandle::OpenForRead(a);
  platform::FileHandle second = platform::FileHandle::OpenForRead(b);
  for (const auto& [file, path] : {std::pair{&first, &a}, std::pair{&second, &b}}) {
    if (!file->Valid()) {
      *which = *path;
      *why = file->Error().text;
      return std::nullopt;
    }
  }
  std::vector<std::uint8_t> first_block;
  std::vector<std::uint8_t> second_block;
  first_block.reserve(64 * 1024);
  second_block.reserve(64 * 1024);
  for (;;) {
    if (!ReadBlock(first, first_block, why)) {
      *which = a;
      return std::nullopt;
    }
    if (!ReadBlock(second, second_block, why)) {
      *which = b;
      return std::nullopt;
    }
    if (first_block != second_block) return false;
    if (first_block.empty()) return true;
  }
}

// The files a new list drops, and how many the kept list named (entries the
// engine would have installed).
struct Dropped {
  std::vector<File> files;
  std::size_t named = 0;
};

// DroppedEntries of the kept list at `kept` and the staged list at `staged`, read
// one after the other: only one list is in memory at a time. Nothing, after a log
// line, when either cannot be read or is longer than `largest` bytes.
Dropped DroppedBetweenFiles(const std::string& kept, const std::string& staged, std::uint64_t largest) {
  std::vector<ListedEntry> before;
  std::vector<std::string> named_now;
  for (const std::string* path : {&kept, &staged}) {
    const auto list = ReadWholeList(*path, largest);
    if (!list) {
      platform::LogLine("the kept list " + Quoted(*path) + " could not be read (" + list.Error().text +
                        "): no dropped files are removed");
      return {};
    }
    try {
      const bool read = path == &kept ? ReadKeptEntries(*list, &before, nullptr)
                                      : ReadKeptEntries(*list, nullptr, &named_now);
      if (!read) return {};
    } catch (...) {
      return {};  // out of memory or a text that cannot be converted: remove nothing
    }
  }
  try {
    Dropped dropped;
    dropped.named = before.size();
    dropped.files = DroppedAmong(before, named_now);
    return dropped;
  } catch (...) {
    return {};
  }
}

}  // namespace

std::string_view DroppedFileFateText(DroppedFileFate fate) {
  switch (fate) {
    case DroppedFileFate::Removed: return "removed";
    case DroppedFileFate::Missing: return "already gone";
    case DroppedFileFate::KeptOnce: return "kept: it is a once file";
    case DroppedFileFate::KeptOutside: return "kept: its path is not inside the installation";
    case DroppedFileFate::KeptThroughLink: return "kept: its path passes through a symbolic link";
    case DroppedFileFate::KeptLauncherFile: return "kept: it is one of the launcher's own files";
    case DroppedFileFate::KeptNotRegularFile: return "kept: it is not a regular file";
    case DroppedFileFate::KeptChanged: return "kept: it was changed since it was installed";
    case DroppedFileFate::KeptUnreadable: return "kept: it could not be read";
    case DroppedFileFate::RemovalFailed: return "kept: it could not be removed";
  }
  return "kept";
}

std::string NormalizedListedPath(std::string_view listed_path) {
  std::string normalized;
  std::size_t start = 0;
  while (start <= listed_path.size()) {
    std::size_t end = listed_path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = listed_path.size();
    const std::string_view name = listed_path.substr(start, end - start);
    if (!name.empty() && name != ".") {
      if (!normalized.empty()) normalized += '\\';
      normalized += name;
    }
    start = end + 1;
  }
  return normalized;
}

std::vector<File> DroppedEntries(std::span<const std::uint8_t> previous, std::span<const std::uint8_t> current) {
  try {
    std::vector<ListedEntry> before;
    std::vector<std::string> named_now;
    if (!ReadKeptEntries(previous, &before, nullptr) || !ReadKeptEntries(current, nullptr, &named_now)) return {};
    return DroppedAmong(before, named_now);
  } catch (...) {
    return {};  // out of memory or a text that cannot be converted: remove nothing
  }
}

bool MayRemove(std::size_t dropped, std::size_t named, ListTrust trust) {
  return trust == ListTrust::Signed || dropped <= named / 2;
}

std::string PendingRemovalsList(const std::vector<File>& entries) {
  const auto hex = [](const auto& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : bytes) text.append({kDigits[byte >> 4], kDigits[byte & 15]});
    return text;
  };
  const auto escaped = [](std::string_view value) {
    std::string text;
    for (const char c : value) {
      switch (c) {
        case '&': text += "&amp;"; break;
        case '<': text += "&lt;"; break;
        case '>': text += "&gt;"; break;
        case '"': text += "&quot;"; break;
        default: text += c;
      }
    }
    return text;
  };
  std::string list = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<files>\n";
  for (const File& entry : entries) {
    list += "<file path=\"" + escaped(entry.path) + "\" size=\"" + std::to_string(entry.size) + "\" hash=\"" +
            hex(entry.hash) + "\"";
    if (entry.sha256) list += " sha256=\"" + hex(*entry.sha256) + "\"";
    list += " />\n";
  }
  return list + "</files>\n";
}

bool IsRemovalPending(DroppedFileFate fate) {
  return fate == DroppedFileFate::RemovalFailed || fate == DroppedFileFate::KeptUnreadable;
}

std::vector<DroppedFile> RemoveDroppedFiles(const std::vector<File>& dropped,
                                            const std::vector<std::string>& protected_paths) {
  std::vector<DroppedFile> fates;
  fates.reserve(dropped.size());
  for (const File& entry : dropped) fates.push_back(RemoveOne(entry, protected_paths));
  return fates;
}

std::vector<std::string> LauncherFiles(std::string_view game_exe) {
  std::vector<std::string> files = {platform::ExecutableFileName(), kLauncherLockName, platform::UpdateScriptName()};
  for (const char* name : {"data.dat", kReleaseFileName, "ULang.dat", kKeptListFileName, kPendingRemovalsFileName}) {
    const std::string beside = PathBesideGame(game_exe, name);
    // Beside a game outside the launcher's folder: no listed path can reach it.
    if (const auto inside = InsideLauncherFolder(beside)) files.push_back(*inside);
  }
  return files;
}

StagedList::StagedList(const DownloadSettings& settings, std::span<const std::uint8_t> list) : settings_(settings) {
  try {
    keptPath_ = PathBesideGame(settings.gameExe, kKeptListFileName);
    // Beside the kept list, so that it is renamed into place; on a first install
    // the game's folder may not be there yet: then in the launcher's own folder.
    stagedBesideKept_ = platform::DirectoryExists(PathBesideGame(settings.gameExe, ""));
    stagedPath_ = stagedBesideKept_ ? TemporaryPathFor(keptPath_)
                                    : TemporaryPathFor(platform::ExecutableFolder() + kKeptListFileName);
    if (const platform::Status written = platform::WriteFileAtomically(stagedPath_, list.data(), list.size()); !written) {
      platform::LogLine("the accepted list could not be kept in " + Quoted(stagedPath_) + ": " + written.Error().text);
      return;
    }
    staged_ = true;
  } catch (...) {
    // Short of memory: this run follows no list.
  }
}

StagedList::~StagedList() {
  if (staged_) (void)platform::RemoveFileIfPresent(stagedPath_);
}

void StagedList::Follow() {
  if (!staged_) return;
  try {
    std::vector<File> dropped;
    if (platform::RegularFileSize(keptPath_)) {
      std::string which;
      std::string why;
      const std::optional<bool> same = SameContent(keptPath_, stagedPath_, &which, &why);
      if (!same) {
        platform::LogLine("the kept list " + Quoted(which) + " could not be read (" + why +
                          "): no dropped files are removed");
      } else if (!*same) {
        Dropped found = DroppedBetweenFiles(keptPath_, stagedPath_, settings_.limits.largestList);
        const ListTrust trust =
            settings_.trustedKeys.SignatureRequired() ? ListTrust::Signed : ListTrust::Unsigned;
        if (!MayRemove(found.files.size(), found.named, trust)) {
          platform::LogLine("the list drops " + std::to_string(found.files.size()) + " of the " +
                            std::to_string(found.named) +
                            " files the kept list named, more than half, and is not signed: no dropped files are "
                            "removed");
        } else {
          dropped = std::move(found.files);
        }
      }
    }
    // What earlier runs could not remove yet, unless this release lists it again.
    const std::string pending_path = PathBesideGame(settings_.gameExe, kPendingRemovalsFileName);
    const bool had_pending = platform::RegularFileSize(pending_path).has_value();
    if (had_pending) {
      for (File& entry : DroppedBetweenFiles(pending_path, stagedPath_, settings_.limits.largestList).files) {
        const bool known = std::any_of(dropped.begin(), dropped.end(),
                                       [&](const File& other) { return SamePath(other.path, entry.path); });
        if (!known) dropped.push_back(std::move(entry));
      }
    }
    const std::vector<DroppedFile> fates = RemoveDroppedFiles(dropped, LauncherFiles(settings_.gameExe));
    std::vector<File> still_to_remove;
    for (std::size_t i = 0; i < fates.size(); ++i) {
      const DroppedFile& fate = fates[i];
      std::string line = "no longer listed: " + Quoted(fate.path) + " " + std::string(DroppedFileFateText(fate.fate));
      if (!fate.detail.empty()) line += " (" + fate.detail + ")";
      if (IsRemovalPending(fate.fate)) {
        line += "; tried again by the next run";
        still_to_remove.push_back(dropped[i]);
      }
      platform::LogLine(line);
      for (const std::string& folder : fate.removedFolders)
        platform::LogLine("removed the emptied folder " + Quoted(folder));
    }
    if (!still_to_remove.empty()) {
      const std::string list = PendingRemovalsList(still_to_remove);
      if (const platform::Status written = platform::WriteFileAtomically(pending_path, list.data(), list.size());
          !written) {
        platform::LogLine("the files still to remove could not be noted in " + Quoted(pending_path) + ": " +
                          written.Error().text);
      }
    } else if (had_pending) {
      (void)platform::RemoveFileIfPresent(pending_path);
    }
    if (stagedBesideKept_) {
      if (const auto failure = platform::ReplaceFile(stagedPath_, keptPath_)) {
        platform::LogLine("the accepted list could not be kept in " + Quoted(keptPath_) + ": " + failure->text);
        return;  // the destructor removes what was staged
      }
      staged_ = false;
      return;
    }
    // Staged in another folder: copied into place through a temporary name there.
    const auto list = platform::ReadFileBytes(stagedPath_);
    const platform::Status written =
        list ? platform::WriteFileAtomically(keptPath_, list->data(), list->size()) : platform::Status(list.Error());
    if (!written) platform::LogLine("the accepted list could not be kept in " + Quoted(keptPath_) + ": " + written.Error().text);
  } catch (...) {
    // Short of memory: the installation is up to date; what a release dropped stays
    // until a later run removes it.
  }
}
