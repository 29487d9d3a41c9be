#pragma once
// Reading files.xml into the entry set.

#include <cstdint>
#include <vector>

#include "Units/file_utils.h"

// Reads files.xml from `list` into `entries` and `launcher_entry`. True when both
// hold the list; false after a box has said why the list was refused. Throws
// platform::Exception for an invalid hash or timestamp. Run's thread.
bool ParseFileList(const std::vector<std::uint8_t>& list, FileSet& entries, File& launcher_entry);
