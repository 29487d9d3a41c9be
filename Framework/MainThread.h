#pragma once
// The main-thread call queue: how other threads reach the window.
//
// The thread that calls BindToCurrentThread (the program's main thread; the test
// runner's main thread in tests) is the main thread. Other threads put calls on the
// queue; the main thread runs them from its message loop (ProcessPending,
// WaitAndProcess). A call made from the main thread itself runs at once.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

class MainThreadQueue {
 public:
  static MainThreadQueue& Instance();

  // Makes the calling thread the main thread. Call once at start.
  void BindToCurrentThread();
  bool IsMainThread() const;
  // True when BindToCurrentThread has been called.
  bool HasMainThread() const;

  // Puts `call` on the queue without waiting. Any thread.
  void Post(std::function<void()> call);

  // Runs `call` on the main thread and waits until it has returned; an exception
  // that it throws is rethrown in the caller. Any thread; never call it from a
  // thread that the main thread is waiting for without pumping.
  void Send(std::function<void()> call);

  // Main thread: runs every call queued so far. Returns how many ran.
  std::size_t ProcessPending();

  // Main thread: waits up to `timeout` for a call, then runs all that are queued.
  // Returns how many ran.
  std::size_t WaitAndProcess(std::chrono::milliseconds timeout);

  // A function called (from the posting thread) after each Post or Send, so that a
  // GUI loop blocked in its own event wait can wake up. Set on the main thread.
  void SetWakeHook(std::function<void()> hook);

 private:
  MainThreadQueue() = default;

  mutable std::mutex mutex_;
  std::condition_variable available_;
  std::deque<std::function<void()>> calls_;
  std::function<void()> wake_hook_;
  std::thread::id main_thread_id_;
};

// Stops the program with an assertion report when called on another thread than
// the main one, in builds with thread checks (debug and sanitizer builds define
// LAUNCHER_THREAD_CHECKS); does nothing in other builds or while no main thread is
// bound (tools that use controls without a message loop). `what` names the
// main-thread object or call.
#ifdef LAUNCHER_THREAD_CHECKS
void CheckMainThread(const char* what);
#else
inline void CheckMainThread(const char*) {}
#endif

}  // namespace platform
