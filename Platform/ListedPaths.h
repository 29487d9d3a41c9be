#pragma once
// Listed paths that this system must never write. The list comes from a server;
// a name that the system reads as something other than a file below the
// installation (a device, another drive, a stream of a file) is refused before
// anything is created.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Why `listed_path` (with "\" or "/" between folders) must not be written on this
// system, in a sentence that names the path; nothing when it may be. Linux refuses
// nothing here (the containment rule of the list applies everywhere); Windows
// refuses what WindowsPathProblem names. Pure; any thread.
std::optional<std::string> ListedPathProblem(std::string_view listed_path);

// How this system's file system compares names: exactly (Linux) or without regard
// to letter case (Windows), so that two listed paths name one file.
enum class NameCase { Exact, Ignored };
NameCase FileSystemNameCase();

// The name the file system gives the existing file at `listed_path` when the path
// may hold a short (8.3) alias of a longer name ("LONGFI~1.DAT" for
// "longfilename.dat"): Windows resolves every folder and file name of an existing
// path to its long form (GetLongPathNameW), and the result is returned in the
// listed form ("\" between folders) when it differs from `listed_path` beyond
// letter case. Nothing on Linux, for a path without "~", or when nothing exists
// there. Any thread.
std::optional<std::string> LongNameOfListedPath(std::string_view listed_path);

// The Windows rules, kept apart so that they can be tested on any system:
// - ".." as a folder name; absolute paths ("\x", "/x"); drive paths, absolute or
//   relative to a drive's current folder ("C:\x", "C:x");
// - UNC and device paths ("\\server\share", "\\?\C:\x", "\\.\COM1");
// - reserved device names as any folder or file name, whatever follows a dot and
//   in any letter case: CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9 ("nul.txt",
//   "data\Com1.log");
// - alternate data streams and any other ":" ("name:stream");
// - names that end in a dot or a space ("readme.", "data \x"), which Windows would
//   silently trim into another name;
// - characters Windows does not allow in names (< > " | ? * and control codes).
// Pure; any thread.
std::optional<std::string> WindowsPathProblem(std::string_view listed_path);

}  // namespace platform
