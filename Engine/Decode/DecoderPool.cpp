#include "Engine/Decode/DecoderPool.h"

DecoderPool::DecoderPool(unsigned jobs) {
  if (jobs <= 1) {
    inlineScratch_ = std::make_unique<Bzip2Scratch>();
    return;
  }
  threads_.reserve(jobs);
  for (unsigned i = 0; i < jobs; ++i) threads_.emplace_back([this] { Work(); });
}

DecoderPool::~DecoderPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();  // blocks nobody waits for any more
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

std::future<DecodedBlock> DecoderPool::Decode(std::shared_ptr<const BitBuffer> block, int level) {
  if (inlineScratch_) {
    std::promise<DecodedBlock> decoded;
    DecodedBlock result = DecodeBlock(*block, level, *inlineScratch_);
    Hold(result.output.size());
    decoded.set_value(std::move(result));
    return decoded.get_future();
  }
  std::packaged_task<DecodedBlock(Bzip2Scratch&)> task([this, block = std::move(block), level](Bzip2Scratch& scratch) {
    DecodedBlock result = DecodeBlock(*block, level, scratch);
    Hold(result.output.size());
    return result;
  });
  std::future<DecodedBlock> result = task.get_future();
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
  return result;
}

void DecoderPool::Work() {
  // The thread's working memory, reused from block to block and freed when the
  // thread's loop ends (not at the thread's exit: a thread_local with a
  // destructor is freed out of order by the MinGW runtime and corrupts the heap).
  Bzip2Scratch scratch;
  for (;;) {
    std::packaged_task<DecodedBlock(Bzip2Scratch&)> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, nothing left
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task(scratch);
  }
}

void DecoderPool::Hold(std::uint64_t size) {
  const std::uint64_t now = held_.fetch_add(size) + size;
  std::uint64_t peak = peak_.load();
  while (now > peak && !peak_.compare_exchange_weak(peak, now)) {
  }
}
