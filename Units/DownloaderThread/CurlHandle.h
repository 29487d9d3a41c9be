#pragma once
// libcurl easy handles and the transfer steps every stage shares.
//
// Run's thread: libcurl calls a transfer's callbacks on the thread that performs
// it. A callback never lets an exception escape into libcurl: its body runs inside
// TransferTarget::Guard, which keeps what it throws and answers 0 so that libcurl
// aborts the transfer; Perform rethrows it once curl_easy_perform has returned, so
// the run's handler sees it as if the step had thrown it directly.

#include <curl/curl.h>

#include <exception>
#include <memory>
#include <utility>

#include "Units/DownloaderThread/DownloadSettings.h"

struct CurlEasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasyHandle = std::unique_ptr<CURL, CurlEasyCleanup>;

// The options every transfer of a run carries besides its URL and callbacks: the
// TLS relaxations (only when the settings ask for them), a test's CA bundle
// (CaBundle.h) and the time limits.
void SetTransferDefaults(CURL* handle, const DownloadSettings& settings);

// What a transfer writes into: keeps the exception a callback threw.
class TransferTarget {
 public:
  // Runs a callback's body; an exception is kept and 0 returned.
  template <typename Body>
  std::size_t Guard(Body&& body) {
    try {
      return std::forward<Body>(body)();
    } catch (...) {
      kept_ = std::current_exception();
      return 0;
    }
  }

  // Performs the transfer on `handle` (whose callbacks write into this target) and
  // returns libcurl's result. Rethrows an exception a callback kept.
  CURLcode Perform(CURL* handle);

 protected:
  TransferTarget() = default;
  ~TransferTarget() = default;

 private:
  std::exception_ptr kept_;
};
