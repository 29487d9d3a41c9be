/*
 * Decides whether a failed transfer is tried again and, if so, sleeps on the calling thread before
 * answering; the count of failures runs on until Succeeded clears it.
 */
#include "Engine/Download/RetrySchedule.h"

#include <chrono>
#include <random>
#include <thread>

#include "Engine/ProgressReporter.h"

bool RetrySchedule::WaitBeforeRetry(CURLcode result, long http_status, const std::string& cause,
                                    ProgressReporter& progress) {
  if (!IsTransientFailure(result, http_status) || failures_ >= limits_.retries) return false;
  ++failures_;
  progress.Record().SetStatusText("Retrying (" + std::to_string(failures_) + " of " +
                                  std::to_string(limits_.retries) + ") after: " + cause);
  progress.Apply();
  // The count was already raised, so a first pause of 1000 gives 1000, 2000, then 4000, each plus
  // at most a quarter.
  const long base = limits_.firstRetryPauseMilliseconds << (failures_ - 1);
  thread_local std::minstd_rand random(std::random_device{}());
  const long jitter = base > 0 ? static_cast<long>(random() % static_cast<unsigned long>(base / 4 + 1)) : 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(base + jitter));
  return true;
}
