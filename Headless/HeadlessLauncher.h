#pragma once
// The launcher without a window: one update run exactly as the window runs it
// (settings and stored time loaded as at start-up, the same TDownloaderThread,
// the same controls as state-only objects, the language chosen in ULang.dat), its
// status and progress printed on standard output, its boxes on standard error.

#include "Core/CommandLine.h"

// Exit statuses of a headless run.
namespace headless_status {
inline constexpr int kUpToDate = 0;
inline constexpr int kStartupFailure = 1;      // settings, server address
inline constexpr int kNotUpToDate = 2;         // list refused, exception, failed self-update
inline constexpr int kDownloadFailed = 3;      // the download stage failed
inline constexpr int kReplaced = 4;            // a newer launcher takes over
}  // namespace headless_status

// Runs one update and returns the exit status. The current folder must be the
// launcher's own. Main thread (it becomes the main-thread queue's loop). A failed
// download stage and a start-up failure end the process from inside with their
// statuses.
int RunHeadless(const RunOptions& options);
