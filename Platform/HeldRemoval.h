#pragma once
// Removing a file below the installation folder by handles, not by path: a path
// checked and then removed by name can be changed in between (a folder on the way
// swapped for a link to elsewhere), and the removal would then reach a file
// outside the installation. Here each folder on the way is opened in turn from the
// one before it, never following a link; the file is opened the same way, examined
// and read through its open handle, and removed from the folder still held (Linux:
// by name in the held folder after checking that the name still is the file that
// was read; Windows: through the file's own handle, while the folders on the way
// are held open so that none can be renamed or removed meanwhile).

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/SystemError.h"

namespace platform {

// Reads an open file from its current position; the count read, 0 at its end.
using HeldFileRead = std::function<ErrorOr<std::size_t>(void* data, std::size_t size)>;

// Whether the open file may go, judged from its content: true removes it, false
// keeps it, nothing when it could not be read (then `why` says why).
using RemovalCondition = std::function<std::optional<bool>(const HeldFileRead& read, std::string* why)>;

enum class HeldRemovalOutcome {
  Removed,
  Missing,         // nothing is there (or a file stands where a folder of the path should be)
  ThroughLink,     // a folder on the way or the file itself is a symbolic link (Windows: any reparse point)
  NotRegularFile,  // a folder or any other kind of file
  Declined,        // the condition kept it
  Unreadable,      // it or a folder on the way could not be opened or read
  Changed,         // its name named another file by the time it was to be removed
  Failed,          // the system refused to remove it
};

struct HeldRemoval {
  HeldRemovalOutcome outcome = HeldRemovalOutcome::Removed;
  std::string detail;  // which name failed and the system's reason, when there is one
  // How many folders the removal left empty and removed after it, from the file's
  // own folder up (never the starting folder).
  std::size_t removedFolders = 0;
};

// Removes the regular file at `relative_path` (folder names separated by "\";
// none empty, ".", or "..") below the current folder, when `condition` allows it
// after reading it through its handle; then removes the folders it leaves empty,
// deepest first, up to but not including the current folder, each through the
// held folder above it. Any thread; throws nothing but std::bad_alloc.
HeldRemoval RemoveFileThroughHandles(std::string_view relative_path, const RemovalCondition& condition);

}  // namespace platform
