#pragma once
// The launcher's command line: what a run is asked to do, and the usage text.
//
//   launcher [--full-check] [--jobs N]              the window
//   launcher --headless [--full-check] [--jobs N]   one update run without a window
//   launcher --show-settings | --version | --help
//
// Pure functions; any thread.

#include <string>
#include <string_view>
#include <vector>

// What the command line asks of the update runs, in the window or without one.
struct RunOptions {
  bool fullCheck = false;       // the first run verifies every installed file by its digest
  unsigned decoderThreads = 0;  // 0: not given (one per logical processor); 1: no decoder thread
};

enum class LauncherMode { Window, Headless, ShowSettings, Version, Help };

struct CommandLine {
  LauncherMode mode = LauncherMode::Window;
  RunOptions run{};
  std::string usageError{};  // not empty: the arguments were refused, and why
};

// The exit status of a refused command line (sysexits' EX_USAGE), apart from the
// statuses of a run.
inline constexpr int kUsageErrorStatus = 64;

// Reads argv[1] on. Options may come in any order; "--jobs N" and "--jobs=N" take a
// count from 1 to 256. --help and --version win over the others; --full-check and
// --jobs belong to an update run and are refused with --show-settings.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The text of --help, naming every option, the exit statuses and `log_path`, where
// each run's log goes (empty: the user has no state folder). `window_requirement`
// is what the window needs of the system (platform::WindowRequirement; empty:
// nothing to say).
std::string UsageText(std::string_view log_path, std::string_view window_requirement);
