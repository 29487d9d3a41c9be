#pragma once
// The names files are written under before they are complete, and what killed
// launchers left under them.
//
// A file is written under a temporary name in its target's folder and renamed over
// its name once complete and verified. The temporary name is short whatever the
// target's length (a name of 255 characters has one too) and unique to the
// process: two launchers, should they ever write one folder at once, could never
// rename each other's partial file into place.

#include <string>
#include <string_view>
#include <vector>

#include "Core/FileUtils.h"

// Every temporary name ends with this.
inline constexpr const char* kTemporarySuffix = ".tarnholt-part";

// Where the file for `target` (a native path) is written before it is complete: in
// the same folder, "." + a digest of the target's name in 16 hexadecimal digits +
// "-" + the process id + kTemporarySuffix. The same target gives the same name
// within one process. Any thread.
std::string TemporaryPathFor(const std::string& target);

// A digest of `name` in 16 hexadecimal digits: a short stand-in for a name too
// long to take a suffix. Pure; any thread.
std::string NameDigestText(std::string_view name);

// Whether `name` (a file name without folders) is a temporary name of another
// process, or an older launcher's "<name>.tarnholt-part": what a launcher killed
// while writing left behind. Any thread.
bool IsLeftoverTemporaryName(std::string_view name);

// Removes the leftovers (IsLeftoverTemporaryName) from the launcher's folder (the
// current folder), the folder of the game's executable `game_exe` and every folder
// that a path of `list` names, without following a link: a folder reached through
// a symbolic link is left alone, and a leftover that is a link is removed itself.
// A file that `list` names is the game's and kept, whatever its name (compared as
// the file system compares names).
// Each removal is written to the run log. Run's thread, while the launcher's lock
// is held; throws nothing.
void RemoveTemporaryLeftovers(const std::vector<File>& list, std::string_view game_exe);
