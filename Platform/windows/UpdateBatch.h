#pragma once
// update.bat, the Windows form of the update script (Platform/UpdateScript.h), as
// text. Kept apart from the Windows backend so that it is tested on every system.

#include <string>
#include <vector>

#include "Platform/UpdateScript.h"

namespace platform {

// The environment variables that hand the file names to update.bat. cmd reads a
// batch file's lines in the console's code page, which may not be the one they
// were written in, but it expands variables as Unicode text and reads nothing in
// their values as part of the script ("%", "&", quotes). So the script itself is
// plain ASCII, whatever letters the names hold.
inline constexpr const char* kRunningNameVariable = "LAUNCHER_RUNNING_NAME";
inline constexpr const char* kNewNameVariable = "LAUNCHER_NEW_NAME";

struct BatchVariable {
  std::string name;
  std::string value;  // UTF-8
  bool operator==(const BatchVariable&) const = default;
};

// The variables the script is started with: the running executable's name and
// the listed launcher's path ("\" between folders). Pure; any thread.
std::vector<BatchVariable> UpdateBatchVariables(const UpdateScriptPlan& plan);

// The script's lines, each ended by CR LF, ASCII only. Started in the launcher's
// folder with the variables above, it
//   - switches the console to UTF-8 (chcp 65001), so that what a command says
//     reaches update.failed as UTF-8;
//   - asks the launcher to end (taskkill /PID, not forced);
//   - waits about two seconds (ping), then puts the new launcher in place:
//     when replacing the running file, clears its read-only attribute and moves
//     "<entry>.new" over it in one step (move /y), so the old launcher stays
//     whole until the new one is in place; otherwise deletes the old launcher;
//     up to kUpdateAttempts times while that fails (the launcher may not have
//     ended yet);
//   - when the new launcher could not be moved into place, leaves it as
//     "<entry>.new", leaves what the last move said in update.failed
//     (kUpdateFailedName), deletes itself and ends: it never starts a launcher
//     that was not replaced;
//   - otherwise deletes itself, then runs the new launcher with the same
//     options (those a quote cannot carry, or that are not ASCII, left out) on
//     the same standard handles, and ends with it.
// Pure; any thread.
std::string UpdateBatchText(const UpdateScriptPlan& plan);

// How often the script tries to put the new launcher in place.
inline constexpr int kUpdateAttempts = 10;

}  // namespace platform
