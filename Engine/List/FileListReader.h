#pragma once
// Reading files.xml into the entry set.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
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

// What one entry handed to a ListedEntryVisitor is: the list's launcher entry
// (an empty path when the engine would not use it), or an entry the engine
// installs.
enum class ListedEntryKind { Launcher, Installed };
// Whether a reading of a list shows the reader's boxes ("Invalid path", "Too
// long") or reads quietly, as for a list accepted earlier.
enum class ListBoxes { Shown, Quiet };
using ListedEntryVisitor = std::function<void(const ListElement& node, File&& entry, ListedEntryKind kind)>;

// Reads a list as ReadFileList does, with the same rules for which entries the
// engine installs (inside the installation, not of size 0, writable on this
// system, none of `own_files`) and for the launcher entry, but without a box and
// without the refusal of a list that names no file: `visit` gets the launcher
// entry and each installed entry in list order, duplicates included (the first of
// a path in any letter case is the one ReadFileList keeps). Throws
// platform::Exception for an invalid hash or timestamp (ReadFileList refuses such
// a list) and std::bad_alloc. Any thread.
ListReading ReadListedEntries(std::span<const std::uint8_t> list, const std::vector<std::string>& own_files,
                              const ListedEntryVisitor& visit, const ListChildCount& count = {});

