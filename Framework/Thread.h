#pragma once
// TThread: a worker thread with the class library's shape. A derived class
// overrides Execute; the owner starts the thread with Start (threads are created
// suspended; a class that must run at once calls Start at the end of its own
// constructor, when the object is complete).
//
// Ownership: the owner holds the object (std::unique_ptr) and destroys it only
// after the thread has ended. Every final class calls WaitForEnd() first thing in
// its destructor, so that Execute never outlives the members it uses; the base
// destructor waits as a last safety net.

#include <atomic>
#include <exception>
#include <functional>
#include <thread>

namespace platform {

class TThread {
 public:
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;
  virtual ~TThread();

  // Starts Execute on a new thread. Call once.
  void Start();

  // Waits until Execute has returned. On the main thread it keeps running the
  // main-thread queue while it waits, so a worker inside Synchronize can finish.
  // Returns at once for a thread that was never started. What a served call threw
  // past the queue (not a std::exception, which the queue shows itself) is
  // rethrown once the thread has ended.
  void WaitFor();

  bool Started() const { return started_; }
  bool Finished() const { return finished_; }

  // Asks Execute to stop at its next check of Terminated(). Any thread.
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }

  // What escaped Execute, if anything (for example ProcessExitIntercepted in tests).
  std::exception_ptr FatalException() const { return fatal_exception_; }

  // Runs `call` on the main thread and waits for it (exceptions are rethrown here).
  static void Synchronize(const std::function<void()>& call);
  // Puts `call` on the main-thread queue without waiting.
  static void Queue(std::function<void()> call);

 protected:
  TThread() = default;
  virtual void Execute() = 0;
  // WaitFor for destructors: never throws; what a served call threw is posted to
  // the main-thread queue, to surface at the next turn of the message loop.
  void WaitForEnd() noexcept;

 private:
  void Run();
  std::exception_ptr JoinServingQueue();

  std::thread thread_;
  std::atomic<bool> started_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> terminated_{false};
  std::exception_ptr fatal_exception_;
};

}  // namespace platform
