#pragma once
// TNewsBrowser: the window's news page. It fetches the page and what it names on
// a thread of its own (Window/NewsFetch.h), keeps a ready state, and
// reports the finished document to its handler on the main thread, where the page
// is laid out once and drawn (Window/NewsPage.h). A page that fails, is
// refused or never completes leaves the browser hidden: the place stays empty.
//
// The object is a main-thread object; destroying it stops a transfer in flight and
// waits for the thread, and a completion that was already queued is then dropped.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "Framework/Graphics/Geometry.h"
#include "Window/NewsPage.h"

class TNewsBrowser {
 public:
  enum class ReadyState { Uninitialized = 0, Loading = 1, Complete = 4 };
  using DocumentCompleteHandler = std::function<void(TNewsBrowser* sender)>;
  static constexpr int navNoHistory = 2;
  static constexpr int navNoReadFromCache = 4;

  explicit TNewsBrowser(const platform::TRect& bounds);
  ~TNewsBrowser();
  TNewsBrowser(const TNewsBrowser&) = delete;
  TNewsBrowser& operator=(const TNewsBrowser&) = delete;

  void SetOnDocumentComplete(DocumentCompleteHandler handler) { on_complete_ = std::move(handler); }
  void SetRegisterAsBrowser(bool value) { register_as_browser_ = value; }
  bool RegisterAsBrowser() const { return register_as_browser_; }

  // Starts fetching `url` (flags are kept; the fetch never uses a cache). An empty
  // address fetches nothing. Main thread; call once.
  void Navigate2(const std::string& url, int flags);
  ReadyState State() const { return static_cast<ReadyState>(state_->ready.load()); }
  const std::string& Url() const { return url_; }
  int Flags() const { return flags_; }

  // Lays the fetched page out at the size of the place, its text in `face`
  // through `text`. False (and nothing to draw) when nothing was fetched or the
  // page is refused. Main thread, after the document completed; once.
  bool LayOut(platform::ITextRenderer& text, const std::string& face);
  // The laid-out page, or null.
  const TNewsPage* Page() const { return page_.get(); }
  // The web address of the link at (x, y) in window coordinates; empty when none.
  std::string LinkAt(int x, int y);

  const platform::TRect& Bounds() const { return bounds_; }
  bool Visible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }
  // Stacking among the window's controls: the browser lies above them once shown.
  void BringToFront() { in_front_ = true; }
  bool InFront() const { return in_front_; }

 private:
  struct Shared {
    std::atomic<int> ready{0};
    std::atomic<bool> cancelled{false};
    // Written by the fetch thread before `ready` becomes Complete; read by the
    // main thread after.
    std::optional<NewsContent> content;
  };

  platform::TRect bounds_;
  bool visible_ = false;
  bool in_front_ = false;
  bool register_as_browser_ = false;
  std::string url_;
  int flags_ = 0;
  DocumentCompleteHandler on_complete_;
  std::shared_ptr<Shared> state_ = std::make_shared<Shared>();
  std::unique_ptr<TNewsPage> page_;
  std::thread fetcher_;
};
