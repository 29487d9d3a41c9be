#pragma once
// The decoder threads: each takes the next block from one queue and decodes it
// (DecodeBlock). Results come back through futures, so the one writer can take
// them in the order of the data whatever order the threads finish in.
//
// One owner (the parallel decoder); Decode is called on the owner's thread. The
// destructor drops the blocks still queued (their futures report a broken
// promise), lets each thread finish the block in hand and joins them.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Engine/Decode/BlockDecoder.h"

class DecoderPool {
 public:
  explicit DecoderPool(unsigned threads);
  ~DecoderPool();
  DecoderPool(const DecoderPool&) = delete;
  DecoderPool& operator=(const DecoderPool&) = delete;

  // Queues `block` of a stream with block size digit `level`. Throws
  // std::system_error only when a thread could not be started (constructor).
  std::future<DecodedBlock> Decode(std::shared_ptr<const BitBuffer> block, int level);

  // Decoded bytes that exist and were not released yet: each result adds its
  // size when its thread finishes it; the owner releases it once written or
  // dropped (Release). Any thread.
  std::uint64_t DecodedHeld() const { return held_.load(); }
  // The most DecodedHeld has been since the pool was made. Any thread.
  std::uint64_t PeakDecodedHeld() const { return peak_.load(); }
  // A result of `size` decoded bytes is gone. Owner's thread.
  void Release(std::uint64_t size) { held_.fetch_sub(size); }

 private:
  void Work();
  void Hold(std::uint64_t size);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::packaged_task<DecodedBlock(Bzip2Scratch&)>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
  std::atomic<std::uint64_t> held_{0};
  std::atomic<std::uint64_t> peak_{0};
};
