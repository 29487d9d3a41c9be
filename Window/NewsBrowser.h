#pragma once
// TNewsBrowser: the least of an embedded web browser that the window needs. It
// fetches its page on a thread of its own (libcurl with verifying TLS, as update
// runs use it), keeps a ready state, and reports the finished document to its
// handler on the main thread. It draws nothing: its place lies outside the window.
//
// The object is a main-thread object; destroying it stops a transfer in flight and
// waits for the thread, and a completion that was already queued is then dropped.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "Framework/Graphics/Geometry.h"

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
  };

  platform::TRect bounds_;
  bool visible_ = false;
  bool in_front_ = false;
  bool register_as_browser_ = false;
  std::string url_;
  int flags_ = 0;
  DocumentCompleteHandler on_complete_;
  std::shared_ptr<Shared> state_ = std::make_shared<Shared>();
  std::thread fetcher_;
};
