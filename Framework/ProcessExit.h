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
// The process ends from the thread that owns it: the main thread (the window's
// loop or the headless front end). A worker that must end the run's process hands
// the reason to the main thread with RequestProcessEnd and returns to its owner.
//
// Tests intercept the exit with ProcessExitInterceptor: EndProcess then throws
// ProcessExitIntercepted on the main thread instead of ending.

namespace platform {

enum class ExitReason { StartupFailure, DownloadStageFailed, Closed, GameStarted, ReplacedBySelfUpdate };
enum class ExitMode { Gui, Headless };

void SetExitMode(ExitMode mode);
ExitMode CurrentExitMode();
int ExitStatusFor(ExitReason reason);

// Ends the process at once with the status of `reason` (standard streams are
// flushed; no destructors run). Main thread. Throws ProcessExitIntercepted while an
// interceptor is installed; under interception a call from another thread (once a
// main thread is bound) is a fault of the program and aborts with a report.
[[noreturn]] void EndProcess(ExitReason reason);

// Hands the end of the process to the main thread: it calls EndProcess(reason) at
// its next turn of the main-thread queue. Any thread; the caller goes on, and is
// expected to return to its owner without touching the window again.
void RequestProcessEnd(ExitReason reason);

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
