#pragma once
// The script that replaces a running launcher: the launcher cannot overwrite its
// own executable while it runs, so it leaves the swap to a small script that waits
// for it to end, moves the new executable into place and starts it. Linux writes
// update.sh (POSIX shell), Windows update.bat (cmd).

#include <string>
#include <vector>

#include "Platform/Process.h"

namespace platform {

// What the update script does.
struct UpdateScriptPlan {
  ProcessId launcherProcessId = 0;
  std::string runningFileName{};         // the running executable's name, without folders
  std::string entryPath{};               // the listed launcher path (folders with "\" or "/")
  bool replaceRunningFile = false;     // move "<entry>.new" over the entry
  std::vector<std::string> arguments{};  // the options to start the new launcher with
  std::string lockFileName{};            // the file the launcher keeps locked while it runs
};

// The script's file name in the launcher's folder: "update.sh" or "update.bat".
const char* UpdateScriptName();

// The note the update script leaves in the launcher's folder when it could not
// put the new launcher in place (what the failed step said, UTF-8); the script
// then starts no launcher, and the launcher tells the player at its next start
// and removes it.
inline constexpr const char* kUpdateFailedName = "update.failed";

// The script's text. Every name and argument is quoted for the script's
// interpreter, so none can run as a command. Pure; any thread.
std::string UpdateScriptText(const UpdateScriptPlan& plan);

// Writes the script into `folder` (ending with a separator) and starts it in that
// folder, detached from the launcher and without a window, on the launcher's
// standard output and error. Throws platform::Exception ("Cannot
// create file ..." or "Cannot start ...", naming the script) when it cannot. Any
// thread.
void StartUpdateScript(const std::string& folder, const UpdateScriptPlan& plan);

}  // namespace platform
