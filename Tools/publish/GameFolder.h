#pragma once
// The files of a game folder as the list will name them.
//
// Every regular file below the folder becomes one entry. A symbolic link to a file
// inside the folder is published as a file with the target's content; a link whose
// target lies outside the folder, a link to a folder, a dangling link and any other
// kind of file (pipe, socket, device) are refused. Empty folders are not listed:
// the list names files only.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace publish {

struct GameFile {
  std::filesystem::path source{};  // where to read it (inside the game folder)
  std::string relative{};          // relative path, "/" separated (the .bz2 copy's path)
  std::string listed{};            // the same path with "\" separators, as the list carries it
  std::uintmax_t bytes = 0;      // uncompressed length, for progress
};

// Every file below `game_folder`, sorted by `relative` (byte order). Throws
// PublishError naming the file when the folder is missing or unreadable, when a
// name cannot be carried by the list (CheckListedName) or when two paths differ
// only in letter case. Main thread.
std::vector<GameFile> ScanGameFolder(const std::filesystem::path& game_folder);

// Refuses a relative path ("/" separated) that the launcher could not read back or
// fetch as it is: empty or invalid UTF-8, a control character, a "\" inside a
// name, a "*" (the separator of the names in a batch request), a name ending in
// the reader's containment rule (".." or a drive-like "X:" start), or a path of 4095 bytes or more (the launcher cuts such paths).
// Throws PublishError naming `shown_as`.
void CheckListedName(const std::string& relative, const std::string& shown_as);

// "a/b/c" -> "a\b\c".
std::string ListedPath(const std::string& relative);

}  // namespace publish
