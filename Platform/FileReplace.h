#pragma once
// The file primitives that let the update replace a file without ever destroying
// the good one: a new file is written under a temporary name beside its target,
// created exclusively, and renamed over the target in one step once it is
// complete and verified. Symbolic links are found before anything is written, so
// that nothing is written through one.
//
// Failures are values: a FileFailure is the system error (the decimal code boxes
// show as captions, and the system's text for it). Any thread.

#include <cstdint>
#include <optional>
#include <string>

#include "Platform/Files.h"
#include "Platform/SystemError.h"

namespace platform {

using FileFailure = SystemError;

// The temporary file itself is made with FileHandle::CreateNew (Platform/Files.h).

// Renames the complete file `temporary` over `target` in one step: a reader sees
// the old file or the new one, never a mix. When a regular file is replaced, the
// new one takes its permission bits first. Both must be in the same folder.
std::optional<FileFailure> ReplaceFile(const std::string& temporary, const std::string& target);

#ifdef _WIN32
// The same under the name <windows.h> turns ReplaceFile into (UNICODE builds).
std::optional<FileFailure> ReplaceFileW(const std::string& temporary, const std::string& target);
#endif
// Removes the file (or symbolic link itself) at `path`; nothing there is success.
std::optional<FileFailure> RemoveFileIfPresent(const std::string& path);

// Size of the regular file at `path`, or nothing when there is none (or it is not
// a regular file).
std::optional<std::uint64_t> RegularFileSize(const std::string& path);

// Whether `path` (relative to the current folder, or absolute) is a symbolic link
// or passes through one: each folder on the way and the last name are examined
// without following links. The first link met is named; a name that does not
// exist ends the search (nothing below it can be a link).
struct LinkSearch {
  std::optional<std::string> link;     // the first symbolic link on the path
  std::optional<FileFailure> failure;  // a folder on the path could not be examined
};
LinkSearch FindSymbolicLink(const std::string& path);

// Bytes available to this user on the file system that holds `path`, or nothing
// when it cannot be asked.
std::optional<std::uint64_t> AvailableDiskSpace(const std::string& path);

}  // namespace platform
