#include "Framework/Thread.h"

#include <chrono>

#include "Framework/MainThread.h"

namespace platform {

TThread::~TThread() { WaitForEnd(); }

void TThread::Start() {
  if (started_.exchange(true)) return;
  thread_ = std::thread([this] { Run(); });
}

void TThread::Run() {
  try {
    Execute();
  } catch (...) {
    fatal_exception_ = std::current_exception();
  }
  finished_ = true;
  // Wake a main thread that waits for us in WaitFor.
  MainThreadQueue::Instance().Post([] {});
}

std::exception_ptr TThread::JoinServingQueue() {
  if (!started_ || !thread_.joinable()) return nullptr;
  auto& queue = MainThreadQueue::Instance();
  std::exception_ptr escaped;
  if (queue.IsMainThread()) {
    // A call that throws past the queue (an intercepted process exit) must not
    // stop the wait: the worker may still be inside Synchronize.
    const auto serve = [&](auto&& step) {
      try {
        step();
      } catch (...) {
        if (!escaped) escaped = std::current_exception();
      }
    };
    while (!finished_) serve([&] { queue.WaitAndProcess(std::chrono::milliseconds(20)); });
    serve([&] { queue.ProcessPending(); });
  }
  thread_.join();
  return escaped;
}

void TThread::WaitFor() {
  if (std::exception_ptr escaped = JoinServingQueue()) std::rethrow_exception(escaped);
}

void TThread::WaitForEnd() noexcept {
  // Nothing may leave a destructor: what a served call threw is handed to the next
  // turn of the message loop instead.
  if (std::exception_ptr escaped = JoinServingQueue())
    MainThreadQueue::Instance().Post([escaped] { std::rethrow_exception(escaped); });
}

void TThread::Synchronize(const std::function<void()>& call) { MainThreadQueue::Instance().Send(call); }

void TThread::Queue(std::function<void()> call) { MainThreadQueue::Instance().Post(std::move(call)); }

}  // namespace platform
