/*
 * Fetches a news page on a worker thread and hands it to the main thread for layout and link
 * lookup. Navigate2 starts the worker, which fills the shared state, marks it Complete and queues
 * the completion handler; LayOut then turns the content into a page once. The shared state
 * outlives neither the browser nor the worker, which is how a late completion is recognised.
 */
#include "Window/NewsBrowser.h"

#include <curl/curl.h>

#include "Framework/Thread.h"
#include "Window/NewsFetch.h"
#include "Core/RunLog.h"

TNewsBrowser::TNewsBrowser(const platform::TRect& bounds) : bounds_(bounds) {
  // Paired in the destructor; on the main thread, so never beside another init.
  curl_global_init(CURL_GLOBAL_DEFAULT);
}

TNewsBrowser::~TNewsBrowser() {
  // Set before the join, so that a running transfer stops early; curl is cleaned up only after the
  // thread has ended.
  state_->cancelled = true;
  if (fetcher_.joinable()) fetcher_.join();
  curl_global_cleanup();
}

void TNewsBrowser::Navigate2(const std::string& url, int flags) {
  url_ = url;
  flags_ = flags;
  if (url.empty() || fetcher_.joinable()) return;
  // Set before the thread starts, or it could overwrite the worker's Complete.
  state_->ready = static_cast<int>(ReadyState::Loading);
  std::weak_ptr<Shared> weak = state_;
  std::shared_ptr<Shared> shared = state_;
  fetcher_ = std::thread([this, url, shared, weak] {
    NewsFetchResult fetched = FetchNewsPage(url, shared->cancelled);
    // A page that fails or is refused leaves the browser hidden (state Loading).
    if (shared->cancelled) return;
    if (!fetched.content) {
      run_log::NewsPage(url, fetched.failure);
      return;
    }
    shared->content = std::move(fetched.content);
    shared->ready = static_cast<int>(ReadyState::Complete);
    platform::TThread::Queue([this, weak] {
      // The browser may have been replaced meanwhile; then `weak` has expired.
      if (const auto alive = weak.lock(); alive && !alive->cancelled && on_complete_) on_complete_(this);
    });
  });
}

bool TNewsBrowser::LayOut(platform::ITextRenderer& text, const std::string& face) {
  if (State() != ReadyState::Complete || !state_->content || page_) return page_ != nullptr;
  NewsContent content = std::move(*state_->content);
  // Emptied so that a page that could not be built is not tried again.
  state_->content.reset();
  page_ = TNewsPage::Build(std::move(content), text, face, static_cast<int>(bounds_.Width()),
                           static_cast<int>(bounds_.Height()));
  run_log::NewsPage(url_, page_ != nullptr ? "" : "the page could not be laid out");
  return page_ != nullptr;
}

std::string TNewsBrowser::LinkAt(int x, int y) {
  if (!page_ || !visible_) return {};
  if (x < bounds_.Left || y < bounds_.Top || x >= bounds_.Right || y >= bounds_.Bottom) return {};
  return page_->LinkAt(static_cast<int>(x - bounds_.Left), static_cast<int>(y - bounds_.Top));
}
