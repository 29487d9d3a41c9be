#pragma once
// Ending the process. Every place that ends the program names its reason; the
// exit mode (GUI or headless) maps the reason to the status.
//
//   reason               GUI  headless
//   StartupFailure        1     1      settings, font, image pack, server address
//   DownloadStageFailed   0     3      a download of the download stage failed
//   Closed                0     0      the player closed the launcher
//   GameStarted           0     0      Start was pressed
//   ReplacedBySelfUpdate  0     4      the update script takes over
//
// Tests intercept the exit with ProcessExitInterceptor: EndProcess then throws
// ProcessExitIntercepted instead of ending, from whichever thread called it.

namespace platform {

enum class ExitReason { StartupFailure, DownloadStageFailed, Closed, GameStarted, ReplacedBySelfUpdate };
enum class ExitMode { Gui, Headless };

void SetExitMode(ExitMode mode);
ExitMode CurrentExitMode();
int ExitStatusFor(ExitReason reason);

// Ends the process at once with the status of `reason` (standard streams are
// flushed; no destructors run). Any thread. Throws ProcessExitIntercepted while an
// interceptor is installed.
[[noreturn]] void EndProcess(ExitReason reason);

// Thrown by EndProcess under interception. Deliberately not derived from
// std::exception, so that handlers for the class library's exceptions let it pass.
struct ProcessExitIntercepted {
  ExitReason reason{};
  int status{};
};

class ProcessExitInterceptor {
 public:
  ProcessExitInterceptor();
  ~ProcessExitInterceptor();
  ProcessExitInterceptor(const ProcessExitInterceptor&) = delete;
  ProcessExitInterceptor& operator=(const ProcessExitInterceptor&) = delete;
};

}  // namespace platform
