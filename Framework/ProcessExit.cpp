/*
 * Turns the reason for ending into an exit status and ends the process with it, or throws while an
 * interceptor is alive. The mode and the interceptor count are process-wide atomics, so any thread
 * may read them. The status is worked out at the moment of ending, so a mode set after a request
 * was posted but before it runs still counts.
 */
#include "Framework/ProcessExit.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Framework/MainThread.h"
#include "Framework/RunLog.h"

namespace platform {
namespace {

std::atomic<ExitMode> g_mode{ExitMode::Gui};
// A count, not a flag, so that interceptors may overlap: with two alive, destroying one leaves 1
// and EndProcess still throws.
std::atomic<int> g_interceptors{0};

}  // namespace

void SetExitMode(ExitMode mode) { g_mode = mode; }
ExitMode CurrentExitMode() { return g_mode; }

int ExitStatusFor(ExitReason reason) {
  const bool headless = g_mode == ExitMode::Headless;
  switch (reason) {
    case ExitReason::StartupFailure: return 1;
    case ExitReason::DownloadStageFailed: return headless ? 3 : 0;
    case ExitReason::Closed: return 0;
    case ExitReason::GameStarted: return 0;
    case ExitReason::ReplacedBySelfUpdate: return headless ? 4 : 0;
  }
  // Reached only by a value outside the enumeration, which counts as a failure.
  return 1;
}

namespace {

const char* ReasonText(ExitReason reason) {
  switch (reason) {
    case ExitReason::StartupFailure: return "start-up failure";
    case ExitReason::DownloadStageFailed: return "the download stage failed";
    case ExitReason::Closed: return "closed by the player";
    case ExitReason::GameStarted: return "the game was started";
    case ExitReason::ReplacedBySelfUpdate: return "a newer launcher takes over";
  }
  return "unknown reason";
}

}  // namespace

void EndProcess(ExitReason reason) {
  const int status = ExitStatusFor(reason);
  if (g_interceptors > 0) {
    const MainThreadQueue& queue = MainThreadQueue::Instance();
    if (queue.HasMainThread() && !queue.IsMainThread()) {
      std::fprintf(stderr, "the process was ended from a worker thread (%s)\n", ReasonText(reason));
      std::fflush(stderr);
      std::abort();
    }
    throw ProcessExitIntercepted{reason, status};
  }
  LogLine(std::string("launcher ends: ") + ReasonText(reason) + ", exit status " + std::to_string(status));
  // std::_Exit need not flush stdio buffers, so output still held in them could be lost without
  // this.
  std::fflush(nullptr);
  std::_Exit(status);
}

void RequestProcessEnd(ExitReason reason) {
  MainThreadQueue::Instance().Post([reason] { EndProcess(reason); });
}

ProcessExitInterceptor::ProcessExitInterceptor() { ++g_interceptors; }
ProcessExitInterceptor::~ProcessExitInterceptor() { --g_interceptors; }

}  // namespace platform
