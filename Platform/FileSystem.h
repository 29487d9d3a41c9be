#pragma once
// What the update does to the file system beyond writing files: folders, run bits
// for the programs it installs, and flushing what it wrote before it vouches for
// it. Failures leave errno set, which boxes show as the system error code.

#include <string>
#include <vector>

namespace platform {

// Creates one folder (its parent must exist). True when it was created or a
// folder is already there (links followed). Any thread.
bool CreateFolder(const std::string& path);
// Creates a folder and every missing parent. Any thread.
bool CreateFolderTree(const std::string& path);

// Adds the execute bits to the file at `path` where its read bits are set, less
// what the process's umask removes. False (errno set) on failure. Any thread.
bool AddRunBits(const std::string& path);

// Flushes to disk every file system that holds one of `paths` (each once), so that
// everything written there before survives a crash. False (errno set) when one
// cannot be flushed. Any thread.
bool SyncFileSystemsOf(const std::vector<std::string>& paths);

}  // namespace platform
