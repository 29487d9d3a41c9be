#pragma once
// packsmith's three commands. Each takes the arguments after the command name,
// prints its result to standard output and throws platform::Exception (with the
// failed check) when it refuses its input or cannot write. A refused command
// leaves the launcher file exactly as it was: the new file is written beside it and
// renamed into place only when complete.

#include <string>
#include <vector>

namespace packsmith {

// settings LAUNCHER --news URL --server URL --shortcut NAME --no-shortcut 0|1
//          --reserved 0|1 --game-exe PATH
void RunSettingsCommand(const std::vector<std::string>& args);

// pack LAUNCHER DIR: builds the image pack from DIR's "<id>.png" files.
void RunPackCommand(const std::vector<std::string>& args);

// show LAUNCHER: prints the settings and the image pack's entries.
void RunShowCommand(const std::vector<std::string>& args);

}  // namespace packsmith
