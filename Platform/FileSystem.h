#pragma once
// What the update does to the file system beyond writing files: folders, run bits
// for the programs it installs, and flushing what it wrote before it vouches for
// it; the working folder. Failures come back as a SystemError, whose code boxes
// show as the system error code.

#include <string>
#include <vector>

#include "Platform/SystemError.h"

namespace platform {

// Creates one folder (its parent must exist). True when it was created or a
// folder is already there (links followed). Any thread.
Status CreateFolder(const std::string& path);
// Creates a folder and every missing parent. Any thread.
Status CreateFolderTree(const std::string& path);

// Removes the folder at `path` when it is empty. A folder that still holds
// something, a symbolic link and anything that is not a folder are left alone and
// come back as a failure. Any thread.
Status RemoveEmptyFolder(const std::string& path);

// Adds the execute bits to the file at `path` where its read bits are set, less
// what the process's umask removes. Windows has no run bits: nothing to do there.
// Any thread.
Status AddRunBits(const std::string& path);

// Flushes to disk every file system that holds one of `paths` (each once), so that
// everything written there before survives a crash. A failure when one cannot be
// flushed. Any thread.
Status SyncFileSystemsOf(const std::vector<std::string>& paths);

// The names of the entries of the folder at `path` ("." and ".." left out), in no
// particular order. Any thread.
ErrorOr<std::vector<std::string>> FolderEntryNames(const std::string& path);

// Makes `path` the process's working folder. Main thread, before other threads
// start (the working folder is process-wide).
Status ChangeWorkingFolder(const std::string& path);

}  // namespace platform
