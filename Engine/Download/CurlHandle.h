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
#include <string>
#include <utility>

#include "Engine/Download/DownloadSettings.h"

struct CurlEasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasyHandle = std::unique_ptr<CURL, CurlEasyCleanup>;

// The options every transfer of a run carries besides its URL and callbacks: the
// TLS relaxations (only when the settings ask for them), a test's CA bundle
// (CaBundle.h), the time limits, an HTTP status of 400 or more as a failure, and
// redirects (at most kMaxRedirects hops, never from an https server address to
// http).
inline constexpr long kMaxRedirects = 5;
void SetTransferDefaults(CURL* handle, const DownloadSettings& settings);

// Whether a failed transfer may succeed when tried again: no connection, a reset,
// a time limit, a reply cut short, an HTTP status of 500 or more.
bool IsTransientFailure(CURLcode result, long http_status);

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

  // Why the last transfer failed, for a line of its own in the failure box:
  // libcurl's reason and the address, or the HTTP status and the address. Empty
  // after a success, and when a callback aborted the transfer (its box said why).
  const std::string& FailureCause() const { return cause_; }
  // The HTTP status of the last transfer's reply (0 when none arrived).
  long HttpStatus() const { return httpStatus_; }

 protected:
  TransferTarget() = default;
  ~TransferTarget() = default;

 private:
  std::exception_ptr kept_;
  char errorBuffer_[CURL_ERROR_SIZE] = {};
  std::string cause_;
  long httpStatus_ = 0;
};

// `text` followed by `cause` on a line of its own, or `text` alone without one.
std::string WithCause(const std::string& text, const std::string& cause);
