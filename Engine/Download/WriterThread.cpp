/*
 * Runs a consumer on its own thread behind a queue bounded by bytes. Post and Settle add jobs;
 * Work takes them one at a time and runs each with the mutex released, then Wake lets a waiting
 * owner look at the shared state again. The mutex guards the queue, the byte count and the flags.
 * A refusal or an exception is left there for Settle to report or Drop to discard.
 */
#include "Engine/Download/WriterThread.h"

#include <chrono>
#include <utility>

#include "Framework/MainThread.h"

namespace {

bool OnMainThread() {
  const auto& queue = platform::MainThreadQueue::Instance();
  return queue.HasMainThread() && queue.IsMainThread();
}

}  // namespace

WriterThread::WriterThread(Consumer consumer, std::size_t queued_bytes_bound)
    : consumer_(std::move(consumer)), bound_(queued_bytes_bound), thread_([this] { Work(); }) {}

WriterThread::~WriterThread() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
    queuedBytes_ = 0;
  }
  work_.notify_one();
  // The consumer may be waiting for the main thread (a progress report) while the
  // owner ends on it: serve the queue until the thread is done.
  std::unique_lock lock(mutex_);
  WaitUntil(lock, [this] { return !busy_; });
  lock.unlock();
  thread_.join();
}

template <typename Done>
void WriterThread::WaitUntil(std::unique_lock<std::mutex>& lock, Done done) {
  if (!OnMainThread()) {
    changed_.wait(lock, done);
    return;
  }
  auto& main_queue = platform::MainThreadQueue::Instance();
  while (!done()) {
    // Set before the lock is released, so that a job finishing meanwhile posts an empty task to
    // the queue this thread is waiting on.
    ownerOnMain_ = true;
    lock.unlock();
    main_queue.WaitAndProcess(std::chrono::milliseconds(50));
    lock.lock();
  }
  ownerOnMain_ = false;
}

void WriterThread::Wake() {
  // Under the mutex. An owner waiting on the main thread waits for its queue.
  if (ownerOnMain_) platform::MainThreadQueue::Instance().Post([] {});
  changed_.notify_all();
}

void WriterThread::Post(const char* data, std::size_t size) {
  ReceivedChunk chunk = CopyReceivedChunk(data, size);
  std::unique_lock lock(mutex_);
  // With a bound of 100 and 80 bytes queued, 30 more wait; a count of 0 admits even 150, which
  // could otherwise never pass.
  WaitUntil(lock, [&] { return refused_ || queuedBytes_ == 0 || queuedBytes_ + size <= bound_; });
  if (refused_) return;
  queue_.push_back(Job{std::move(chunk), {}});
  queuedBytes_ += size;
  work_.notify_one();
}

bool WriterThread::Refused() const {
  std::lock_guard lock(mutex_);
  return refused_;
}

bool WriterThread::Settle(std::function<bool()> at_end) {
  std::unique_lock lock(mutex_);
  endAccepted_ = true;
  if (at_end) {
    queue_.push_back(Job{nullptr, std::move(at_end)});
    work_.notify_one();
  }
  // The queue is already empty while the last job still runs, hence the check of busy_ as well.
  WaitUntil(lock, [this] { return queue_.empty() && !busy_; });
  // The exchange stands first so that the refusal is cleared even when endAccepted_ is false; the
  // exception is likewise taken out before it is rethrown, so neither carries over into the next
  // transfer.
  const bool accepted = !std::exchange(refused_, false) && endAccepted_;
  if (std::exception_ptr thrown = std::exchange(thrown_, nullptr)) std::rethrow_exception(thrown);
  return accepted;
}

void WriterThread::Drop() {
  std::unique_lock lock(mutex_);
  queue_.clear();
  queuedBytes_ = 0;
  WaitUntil(lock, [this] { return !busy_; });
  refused_ = false;
  thrown_ = nullptr;
}

void WriterThread::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) break;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    // The chunk in hand no longer counts: the bound covers only those still waiting.
    if (job.chunk) queuedBytes_ -= job.chunk->size();
    busy_ = true;
    // After a refusal the chunks are dropped; the end of the transfer still runs,
    // unless something was thrown.
    const bool skip = job.atEnd ? thrown_ != nullptr : refused_;
    lock.unlock();
    bool accepted = true;
    std::exception_ptr thrown;
    if (!skip) {
      try {
        accepted = job.atEnd ? job.atEnd() : consumer_(job.chunk);
      } catch (...) {
        thrown = std::current_exception();
        accepted = false;
      }
    }
    lock.lock();
    busy_ = false;
    if (!accepted && job.atEnd) endAccepted_ = false;
    if (!accepted && !job.atEnd) refused_ = true;
    if (thrown && !thrown_) thrown_ = thrown;
    Wake();
  }
  busy_ = false;
  Wake();
}
