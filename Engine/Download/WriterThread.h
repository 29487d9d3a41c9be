#pragma once
// The download stream's writer thread: the receiving thread (libcurl's write
// callback) hands each received chunk over and goes back to the connection; this
// thread gives the chunks, in the order they arrived, to the consumer, which does
// everything else (splitting into blocks, taking decoded blocks back in order,
// MD5, the writes). So a slow disk or a slow digest never keeps the connection
// from being read, and the cores stay busy.
//
// The chunks waiting are bounded by bytes: a chunk that would pass the bound waits
// in Post until older chunks were consumed (a chunk alone always goes through),
// so libcurl stops reading and the connection's flow control holds the server.
//
// Once the consumer refuses a chunk, or throws, the chunks after it are dropped
// unread until Settle or Drop: the receiving thread sees Refused() and ends the
// transfer there, as if the refusal had come at once.
//
// One owner (the download stream). Post, Settle and Drop are called on one thread
// at a time, the owner's; the consumer runs on the writer thread only. A wait on
// the main thread (tests feed the stream there) keeps serving the main-thread
// queue: the consumer's progress reports wait for it.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "Engine/Download/ReceivedChunk.h"

class WriterThread {
 public:
  // Takes one chunk, which it may keep; false refuses it (the reason was shown or
  // recorded).
  using Consumer = std::function<bool(const ReceivedChunk& chunk)>;

  // Starts the thread. Throws std::system_error when it cannot be started.
  WriterThread(Consumer consumer, std::size_t queued_bytes_bound);
  // Drops the chunks not yet consumed, waits for the one in hand and joins.
  ~WriterThread();
  WriterThread(const WriterThread&) = delete;
  WriterThread& operator=(const WriterThread&) = delete;

  // Queues a copy of `size` bytes; waits while the queued bytes would pass the
  // bound. A chunk posted after a refusal is dropped.
  void Post(const char* data, std::size_t size);
  // Whether the consumer refused a chunk or threw since the last Settle or Drop.
  // Any thread.
  bool Refused() const;
  // Waits until every queued chunk was consumed or dropped, then runs `at_end` (if
  // any) on the writer thread, also after a refusal: the transfer's last work.
  // Returns whether all chunks were accepted and `at_end` answered true, and
  // forgets the refusal; rethrows what the consumer or `at_end` threw (`at_end`
  // does not run after a throw).
  bool Settle(std::function<bool()> at_end = {});
  // Drops the queued chunks, waits for the one in hand and forgets a refusal and
  // what the consumer threw (the owner starts over).
  void Drop();

 private:
  void Work();
  // Waits on `lock` until `done`; serves the main-thread queue meanwhile when
  // called there.
  template <typename Done>
  void WaitUntil(std::unique_lock<std::mutex>& lock, Done done);
  // Wakes the owner's wait.
  void Wake();

  Consumer consumer_;
  const std::size_t bound_;
  mutable std::mutex mutex_;
  std::condition_variable work_;     // the writer thread waits for chunks
  std::condition_variable changed_;  // the owner waits for room or for the end
  struct Job {
    ReceivedChunk chunk;          // null for the end of a transfer
    std::function<bool()> atEnd;  // set: the end of a transfer, not a chunk
  };
  std::deque<Job> queue_;
  std::size_t queuedBytes_ = 0;
  bool busy_ = false;       // a chunk is in the consumer's hands
  bool refused_ = false;
  bool endAccepted_ = true;  // what the last at_end answered
  bool stopping_ = false;
  bool ownerOnMain_ = false;  // the owner waits on the main thread
  std::exception_ptr thrown_;
  std::thread thread_;  // last: started once everything above exists
};
