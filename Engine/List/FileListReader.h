#pragma once
// Reading files.xml into the entry set.

#include <cstdint>
#include <string>
#include <vector>

#include "Engine/List/ListElements.h"
#include "Core/FileUtils.h"

// Reads files.xml from `list` into `entries` and `launcher_entry`. True when both
// hold the list; false after a box has said why the list was refused. Throws
// platform::Exception for an invalid hash or timestamp. `reader` chooses who reads
// the list's XML (both read every list alike). Run's thread.
bool ParseFileList(const std::vector<std::uint8_t>& list, FileSet& entries, File& launcher_entry,
                   ListReader reader = ListReader::ScanWhenPlain);
// The same, reading the list in its own buffer, which it consumes: no copy of the
// list is made, so a large list costs its size once.
bool ParseFileList(std::vector<std::uint8_t>&& list, FileSet& entries, File& launcher_entry,
                   ListReader reader = ListReader::ScanWhenPlain);
// The same into a vector, the entries in the FileSet's order (one per path in any
// letter case, the first listed), with room for one more: the whole list is never
// held alongside more than one array of its entries. The list's buffer is freed
// before the entries are sorted. On refusal `entries` is left as it was.
//
// `own_files` are the launcher's own files as paths relative to the installation
// (LauncherFiles, DroppedFiles.h; the first is the launcher itself). An entry that
// names one of them as the file system would (in any letter case on Windows) is
// left out after a box that names it; a launcher entry may name the launcher
// itself but none of the others (no self-update then).
bool ReadFileList(std::vector<std::uint8_t>&& list, std::vector<File>& entries, File& launcher_entry,
                  ListReader reader = ListReader::ScanWhenPlain, const std::vector<std::string>& own_files = {});
