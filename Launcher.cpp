// Program entry of the launcher.
//
//   launcher [--full-check] [--jobs N]              the window
//   launcher --headless [--full-check] [--jobs N]   one update run without a window
//   launcher --show-settings                        what the launcher reads from itself
//   launcher --version | --help
//
// Whatever the mode, the launcher works in its own folder: the listed paths,
// data.dat, ULang.dat and the game sit beside it wherever it was started from.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Framework/Application.h"
#include "Platform/Console.h"
#include "Platform/FileSystem.h"
#include "Platform/Files.h"
#include "Framework/ProcessExit.h"
#include "Framework/RunLog.h"
#include "Platform/Window.h"
#include "Core/Branding.h"
#include "Core/CommandLine.h"
#include "Headless/HeadlessLauncher.h"
#include "Headless/ShowSettings.h"
#include "Core/LauncherLock.h"
#include "Window/MainWnd.h"
#include "Core/RunLog.h"
#include "Core/Version.h"

int main(int argc, char** argv) {
  platform::UseParentConsole();
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  platform::SetProgramArguments(arguments);
  ApplyLauncherBranding();
  if (const platform::Status moved = platform::ChangeWorkingFolder(platform::ExecutableFolder()); !moved) {
    std::fprintf(stderr, "launcher: cannot work in %s: %s\n", platform::ExecutableFolder().c_str(),
                 moved.Error().text.c_str());
    return headless_status::kStartupFailure;
  }

  const CommandLine command = ParseCommandLine(arguments);
  if (!command.usageError.empty()) {
    std::fprintf(stderr, "launcher: %s\n%s", command.usageError.c_str(),
                 UsageText(platform::RunLogPath(run_log::GameName()), platform::WindowRequirement()).c_str());
    return kUsageErrorStatus;
  }
  switch (command.mode) {
    case LauncherMode::Help:
      std::fputs(UsageText(platform::RunLogPath(run_log::GameName()), platform::WindowRequirement()).c_str(), stdout);
      return 0;
    case LauncherMode::Version:
      std::fputs(VersionText(LauncherBranding(), kLauncherVersion).c_str(), stdout);
      return 0;
    case LauncherMode::ShowSettings:
      return ShowSettings();
    case LauncherMode::Headless:
    case LauncherMode::Window:
      break;
  }
  const bool headless = command.mode == LauncherMode::Headless;
  // One launcher per installation, decided before anything is written.
  if (!headless) platform::UseWindowSystemMessageBoxes();
  // The log opens first, so that a launcher refused by the lock leaves its box's
  // text and its end there too (the log lives in the user's state folder, not here).
  run_log::LauncherStarted(headless ? "headless" : "window");
  if (TakeLauncherLock() != LauncherLockResult::Held) {
    run_log::LauncherEnded(headless_status::kStartupFailure);
    return headless_status::kStartupFailure;
  }
  const int status = headless ? RunHeadless(command.run) : RunWindowedLauncher(command.run);
  run_log::LauncherEnded(status);
  return status;
}
