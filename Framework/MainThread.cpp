#include "Framework/MainThread.h"

#include <exception>
#include <memory>
#include <utility>

#include "Framework/Assert.h"
#include "Framework/MessageBox.h"

namespace platform {

MainThreadQueue& MainThreadQueue::Instance() {
  static MainThreadQueue queue;
  return queue;
}

void MainThreadQueue::BindToCurrentThread() {
  std::lock_guard lock(mutex_);
  main_thread_id_ = std::this_thread::get_id();
}

bool MainThreadQueue::IsMainThread() const {
  std::lock_guard lock(mutex_);
  return main_thread_id_ == std::this_thread::get_id();
}

bool MainThreadQueue::HasMainThread() const {
  std::lock_guard lock(mutex_);
  return main_thread_id_ != std::thread::id();
}

#ifdef LAUNCHER_THREAD_CHECKS
void CheckMainThread(const char* what) {
  const auto& queue = MainThreadQueue::Instance();
  if (queue.HasMainThread() && !queue.IsMainThread()) AssertionFailed("on the main thread", what, 0);
}
#endif

void MainThreadQueue::Post(std::function<void()> call) {
  std::function<void()> hook;
  {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    hook = wake_hook_;
  }
  available_.notify_all();
  if (hook) hook();
}

void MainThreadQueue::Send(std::function<void()> call) {
  if (IsMainThread()) {
    call();
    return;
  }
  struct Completion {
    std::mutex mutex;
    std::condition_variable done_signal;
    bool done = false;
    std::exception_ptr error;
  };
  auto completion = std::make_shared<Completion>();
  Post([completion, call = std::move(call)] {
    try {
      call();
    } catch (...) {
      completion->error = std::current_exception();
    }
    {
      std::lock_guard lock(completion->mutex);
      completion->done = true;
    }
    completion->done_signal.notify_all();
  });
  std::unique_lock lock(completion->mutex);
  completion->done_signal.wait(lock, [&] { return completion->done; });
  if (completion->error) std::rethrow_exception(completion->error);
}

std::size_t MainThreadQueue::ProcessPending() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(calls_);
  }
  std::size_t ran = 0;
  while (!batch.empty()) {
    std::function<void()> call = std::move(batch.front());
    batch.pop_front();
    ++ran;
    try {
      call();
    } catch (const std::exception& error) {
      // A queued call has no caller to receive its exception: the application's
      // standard display shows it and the batch goes on, so that a Synchronize
      // waiting behind it is still served.
      ShowExceptionBox(error.what());
    } catch (...) {
      // Anything else (a process exit that a test intercepts) goes to the loop's
      // caller; the rest of the batch goes back to the front of the queue first.
      {
        std::lock_guard lock(mutex_);
        calls_.insert(calls_.begin(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
      }
      throw;
    }
  }
  return ran;
}

std::size_t MainThreadQueue::WaitAndProcess(std::chrono::milliseconds timeout) {
  {
    std::unique_lock lock(mutex_);
    available_.wait_for(lock, timeout, [this] { return !calls_.empty(); });
  }
  return ProcessPending();
}

void MainThreadQueue::SetWakeHook(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  wake_hook_ = std::move(hook);
}

}  // namespace platform
