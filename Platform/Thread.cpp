/*
 * Runs Execute once on its own thread and joins it in WaitFor, which on the main thread keeps
 * processing queued calls until the worker has finished.
 */
#include "Platform/Thread.h"

#include <chrono>

#include "Platform/MainThread.h"

namespace platform {

TThread::~TThread() { WaitFor(); }

void TThread::Start() {
  if (started_.exchange(true)) return;
  thread_ = std::thread([this] { Run(); });
}

void TThread::Run() {
  try {
    Execute();
  } catch (...) {
    // An exception leaving the thread's function would end the program, so it is kept here.
    fatal_exception_ = std::current_exception();
  }
  // Set before the post, so that the woken main thread finds it true.
  finished_ = true;
  // Wake a main thread that waits for us in WaitFor.
  MainThreadQueue::Instance().Post([] {});
}

void TThread::WaitFor() {
  if (!started_ || !thread_.joinable()) return;
  auto& queue = MainThreadQueue::Instance();
  if (queue.IsMainThread()) {
    while (!finished_) queue.WaitAndProcess(std::chrono::milliseconds(20));
    queue.ProcessPending();
  }
  thread_.join();
}

void TThread::Synchronize(const std::function<void()>& call) { MainThreadQueue::Instance().Send(call); }

void TThread::Queue(std::function<void()> call) { MainThreadQueue::Instance().Post(std::move(call)); }

}  // namespace platform
