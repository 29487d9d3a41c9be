#pragma once
// Keeps exceptions out of libcurl. A callback's body runs inside GuardCallback;
// whatever it throws is kept in the run and the callback answers 0, which makes
// libcurl abort the transfer. TDownloaderThread::Perform rethrows the exception
// once curl_easy_perform has returned, so the run's handler sees it as if the step
// had thrown it directly. Run's thread.

#include <exception>

#include "Units/DownloaderThread.h"

template <typename Body>
std::size_t GuardCallback(TDownloaderThread& run, Body&& body) {
  try {
    return body();
  } catch (...) {
    run.callbackException = std::current_exception();
    return 0;
  }
}
