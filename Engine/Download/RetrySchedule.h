#pragma once
// When a failed transfer is tried again. A failure that may pass (no connection, a
// reset, a time limit, a reply cut short, an HTTP status of 500 or more) is tried
// again up to TransferLimits::retries times in a row, after pauses that double
// from TransferLimits::firstRetryPauseMilliseconds, each with up to a quarter added
// at random so that many launchers do not return at once. A corrupt stream, a
// digest mismatch or a "Missing" reply is never tried again here.
//
// One schedule per stage; run's thread.

#include <string>

#include "Engine/Download/CurlHandle.h"

class ProgressReporter;

class RetrySchedule {
 public:
  explicit RetrySchedule(const TransferLimits& limits) : limits_(limits) {}

  // After a failed transfer: when it may be tried again, shows "Retrying (n of m)
  // after: <cause>" on the status line, waits the pause and returns true; false when
  // the failure is final. Run's thread.
  bool WaitBeforeRetry(CURLcode result, long http_status, const std::string& cause, ProgressReporter& progress);
  // A transfer succeeded: the next failure starts the count again.
  void Succeeded() { failures_ = 0; }

 private:
  const TransferLimits limits_;
  int failures_ = 0;
};
