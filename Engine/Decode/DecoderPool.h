#pragma once
// Where the blocks are decoded (DecodeBlock): on decoder threads, each taking the
// next block from one queue, or, with one job, on the owner's thread inside
// Decode. Results come back through futures either way, so the one writer takes
// them in the order of the data whatever order the threads finish in.
//
// One owner (the block pipeline); Decode is called on the owner's thread. The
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
  // `jobs` blocks decoded at once: 1 decodes each block inside Decode, on the
  // owner's thread, and starts no thread; more start that many threads. Throws
  // std::system_error when a thread cannot be started.
  explicit DecoderPool(unsigned jobs);
  ~DecoderPool();
  DecoderPool(const DecoderPool&) = delete;
  DecoderPool& operator=(const DecoderPool&) = delete;

  // Queues `block` of a stream with block size digit `level`; with one job,
  // decodes it before returning (the future is ready).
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
  std::vector<std::thread> threads_;  // none: decoded inside Decode
  std::unique_ptr<Bzip2Scratch> inlineScratch_;  // with one job
  std::atomic<std::uint64_t> held_{0};
  std::atomic<std::uint64_t> peak_{0};
};
