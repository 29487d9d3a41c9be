#pragma once
// Fetching a news page and what it names (style sheets, PNG images) within the
// limits of Window/NewsLimits.h, with libcurl (verifying TLS, as update
// runs use it). The caller's thread does the whole fetch: the window runs it on a
// thread of its own. curl_global_init must have run.

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

#include "Window/NewsLimits.h"
#include "Window/NewsPage.h"

struct NewsFetchResult {
  std::optional<NewsContent> content;  // empty when the page is not shown
  std::string failure;                 // then: which step or check failed
};

// Fetches `url` and, when the page is accepted, its style sheets and images, all
// within `time_limit` (the limits' fetch time unless given). Stops early once
// `cancelled` is set. Any thread; throws only std::bad_alloc.
NewsFetchResult FetchNewsPage(const std::string& url, const std::atomic<bool>& cancelled,
                              std::chrono::milliseconds time_limit = std::chrono::seconds(
                                  news_limits::kFetchTimeoutSeconds));
