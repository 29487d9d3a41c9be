#include "Window/NewsBrowser.h"

#include <curl/curl.h>

#include "Framework/Thread.h"

namespace {

constexpr long kConnectTimeoutSeconds = 15;
constexpr long kTransferTimeoutSeconds = 60;

std::size_t DiscardBody(char*, std::size_t size, std::size_t count, void*) { return size * count; }

int StopWhenCancelled(void* cancelled, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<std::atomic<bool>*>(cancelled)->load() ? 1 : 0;
}

}  // namespace

TNewsBrowser::TNewsBrowser(const platform::TRect& bounds) : bounds_(bounds) {
  // Paired in the destructor; on the main thread, so never beside another init.
  curl_global_init(CURL_GLOBAL_DEFAULT);
}

TNewsBrowser::~TNewsBrowser() {
  state_->cancelled = true;
  if (fetcher_.joinable()) fetcher_.join();
  curl_global_cleanup();
}

void TNewsBrowser::Navigate2(const std::string& url, int flags) {
  url_ = url;
  flags_ = flags;
  if (url.empty() || fetcher_.joinable()) return;
  state_->ready = static_cast<int>(ReadyState::Loading);
  std::weak_ptr<Shared> weak = state_;
  std::shared_ptr<Shared> shared = state_;
  fetcher_ = std::thread([this, url, shared, weak] {
    CURL* handle = curl_easy_init();
    if (handle == nullptr) return;
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, DiscardBody);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, StopWhenCancelled);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &shared->cancelled);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, kTransferTimeoutSeconds);
    const CURLcode result = curl_easy_perform(handle);
    curl_easy_cleanup(handle);
    // A page that never completes leaves the browser hidden (state Loading).
    if (result != CURLE_OK || shared->cancelled) return;
    shared->ready = static_cast<int>(ReadyState::Complete);
    platform::TThread::Queue([this, weak] {
      // The browser may have been replaced meanwhile; then `weak` has expired.
      if (const auto alive = weak.lock(); alive && !alive->cancelled && on_complete_) on_complete_(this);
    });
  });
}
