// The windowed launcher as the GUI tests run it: the program entry of the window
// alone, with the launcher's default resources appended like the launcher's.
#include <cstdio>

#include "Framework/Application.h"
#include "Core/CommandLine.h"
#include "Window/MainWnd.h"
#include "Core/RunLog.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  platform::SetProgramArguments(arguments);
  const CommandLine command = ParseCommandLine(arguments);
  if (!command.usageError.empty() || command.mode != LauncherMode::Window) {
    std::fprintf(stderr, "launcher_window: only the window's options are taken\n");
    return kUsageErrorStatus;
  }
  // The run log as the launcher keeps it, so that tests can read what it noted.
  run_log::LauncherStarted("window");
  const int status = RunWindowedLauncher(command.run);
  run_log::LauncherEnded(status);
  return status;
}
