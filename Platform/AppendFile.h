#pragma once
// A file opened for appending that the programs the launcher starts (the game,
// the update script) do not inherit.

#include <cstdio>
#include <string>

namespace platform {

// Opens `path` (UTF-8) for appending in binary mode, creating it when missing;
// every write goes to the file's end, also when other processes append to it.
// Null (errno set) on failure. Any thread.
std::FILE* OpenFileForAppending(const std::string& path);

}  // namespace platform
