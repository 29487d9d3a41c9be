#pragma once
// The installation follows the list: files that a release no longer lists are
// removed from the player's disk, with care.
//
// After every successful run the launcher keeps the exact bytes of the list it
// accepted in "files.last.xml" beside data.dat (written under a temporary name and
// renamed into place). The next successful run compares that kept list with the
// new one. A file the kept list named and the new one does not is removed only
// when all of these hold:
// - it was not a `once` entry (the player's own copy of it is theirs);
// - its listed path stays inside the installation folder by the rules the engine
//   reads list paths with, and no folder on the way nor the file itself is a
//   symbolic link;
// - it is none of the launcher's own files (the launcher, its lock, its update
//   script, data.dat, release.dat, ULang.dat, the kept list);
// - it is a regular file whose content still matches the kept list's MD5, and its
//   SHA-256 where the kept list gave one (a file the player changed is kept).
// These checks, the reading and the removal act on held handles
// (Platform/HeldRemoval.h), so nothing swapped in between can redirect them.
// An unsigned list that drops more than half of the files the kept list named
// removes none of them (the run log says so); a signed list may.
// Folders that such a removal leaves empty are removed too, up to but not
// including the installation folder. A dropped file that passes these checks but
// cannot be removed or read now (read-only, held open by another program) is
// written to "files.remove.xml" beside the kept list, in the list's form, and
// every later successful run tries again, with the same checks, until it is gone
// or a release lists it again. A run that fails never gets here, so it
// removes nothing and the kept list stays the previous one; a first run (no kept
// list yet) only keeps the list. Every removal and every file kept is written to
// the run log.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Core/FileUtils.h"

struct DownloadSettings;

inline constexpr const char* kKeptListFileName = "files.last.xml";
// The dropped files still to remove, beside the kept list.
inline constexpr const char* kPendingRemovalsFileName = "files.remove.xml";

// What became of one file that the kept list named and the new list does not.
enum class DroppedFileFate {
  Removed,
  Missing,             // nothing is there any more
  KeptOnce,            // a `once` entry
  KeptOutside,         // its path leaves the installation or cannot be a file here
  KeptThroughLink,     // a symbolic link on its path, or a folder that could not be examined
  KeptLauncherFile,    // the launcher or one of the files it keeps
  KeptNotRegularFile,  // a folder or any other kind of file
  KeptChanged,         // its content no longer matches the kept list's digests
  KeptUnreadable,      // it could not be read to compare its digests
  RemovalFailed,       // the system refused to remove it
};

struct DroppedFile {
  std::string path{};  // as the kept list named it
  DroppedFileFate fate = DroppedFileFate::Removed;
  std::string detail{};  // the system's reason, when it refused something
  std::vector<std::string> removedFolders{};  // emptied folders removed after it, deepest first
};

// A short English phrase for the run log ("removed", "kept: it is a once file").
// Pure.
std::string_view DroppedFileFateText(DroppedFileFate fate);

// A listed path with "\" and "/" both read as folder separators, empty and "."
// folder names left out, folders joined by "\": the form two spellings of one
// path share. Pure.
std::string NormalizedListedPath(std::string_view listed_path);

// The entries of `previous` (a list's bytes as the server served them) whose path
// `current` does not name in any letter case, in the kept list's order. Both lists
// are read by the engine's own reader (ReadListedEntries, FileListReader.h): only
// entries the engine installs (and the launcher entry) name a path, so an entry of
// size 0 or outside the installation neither is a dropped file nor keeps one. On
// Windows a path that names an existing file by its short (8.3) alias names the
// file's long name too (relative to the current folder: the only look at the disk).
// Nothing when either list cannot be read. Throws nothing.
std::vector<File> DroppedEntries(std::span<const std::uint8_t> previous, std::span<const std::uint8_t> current);

// Whether a list may take away `dropped` of the `named` files the kept list named:
// a signed list always; an unsigned one at most half of them (a server that lost
// most of its list, or a forged list, cannot empty the game). Pure.
enum class ListTrust { Unsigned, Signed };
bool MayRemove(std::size_t dropped, std::size_t named, ListTrust trust);

// The list of dropped files still to remove: `entries` as a list of the list's
// form that the engine reads back (path, size, hash, sha256). Pure.
std::string PendingRemovalsList(const std::vector<File>& entries);

// Whether a dropped file with `fate` is tried again by a later run.
bool IsRemovalPending(DroppedFileFate fate);

// Removes each of `dropped` that passes the checks above, relative to the current
// folder (the installation folder), never one whose normalized path is one of
// `protected_paths` (listed form, any letter case). Returns the fate of each in
// order. Any thread; throws nothing.
std::vector<DroppedFile> RemoveDroppedFiles(const std::vector<File>& dropped,
                                            const std::vector<std::string>& protected_paths);

// The launcher's own files as listed paths relative to the installation folder:
// the launcher (always first), its lock, its update script, and data.dat,
// release.dat, ULang.dat, the kept list and the dropped files still to remove
// beside the game's executable `game_exe`. Any thread.
std::vector<std::string> LauncherFiles(std::string_view game_exe);

// The accepted list of a run, kept on disk from the moment it is accepted: reading
// the list takes its buffer apart, and a copy in memory would cost as much as the
// list itself for the whole run. It is written beside the kept list under the
// engine's temporary name; a successful run's Follow makes it the kept list, any
// other ending removes it (a killed run's staged list is overwritten by the next).
// Run's thread only; throws nothing.
class StagedList {
 public:
  // Stages `list` (the accepted list's bytes). A list that cannot be staged is
  // logged; the run goes on, and its Follow removes nothing and keeps nothing.
  StagedList(const DownloadSettings& settings, std::span<const std::uint8_t> list);
  // Removes the staged list unless Follow made it the kept list.
  ~StagedList();
  StagedList(const StagedList&) = delete;
  StagedList& operator=(const StagedList&) = delete;

  // The hook of a successful run: removes what the staged list dropped against the
  // kept list, logs it, and makes the staged list the kept list. A kept list that
  // cannot be read or replaced is logged and otherwise ignored: the installation is
  // up to date either way.
  void Follow();

 private:
  const DownloadSettings& settings_;
  std::string keptPath_;
  std::string stagedPath_;
  bool stagedBesideKept_ = false;  // else in the launcher's folder (the game's folder was missing)
  bool staged_ = false;
};
