// The download stream's writer thread: chunks reach the consumer whole, in order
// and on another thread; a refusal drops what follows until the owner settles; the
// queued bytes are bounded; a consumer that waits for the main thread does not
// hang an owner that waits on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Framework/MainThread.h"
#include "Engine/Download/WriterThread.h"

namespace {

// What the consumer saw; the consumer refuses chunks that begin with "refuse"
// and throws on "throw".
struct Seen {
  std::mutex mutex;
  std::vector<std::string> chunks;
  std::vector<std::thread::id> threads;

  WriterThread::Consumer Consumer() {
    return [this](const ReceivedChunk& received) {
      const std::string chunk = *received;
      if (chunk == "throw") throw std::runtime_error("consumer failed");
      std::lock_guard lock(mutex);
      chunks.push_back(chunk);
      threads.push_back(std::this_thread::get_id());
      return !chunk.starts_with("refuse");
    };
  }
};

TEST(WriterThreadTest, ChunksArriveInOrderOffTheOwnersThreadAndARefusalDropsTheRest) {
  const struct {
    const char* name;
    std::vector<std::string> posted;
    std::vector<std::string> consumed;
    bool accepted;
  } cases[] = {
      {"all accepted", {"a", "bb", "ccc"}, {"a", "bb", "ccc"}, true},
      {"a refusal in the middle", {"a", "refuse", "c", "d"}, {"a", "refuse"}, false},
      {"a refusal at the end", {"a", "refuse"}, {"a", "refuse"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Seen seen;
    WriterThread writer(seen.Consumer(), 1 << 20);
    for (const std::string& chunk : c.posted) writer.Post(chunk.data(), chunk.size());
    // The transfer's end runs last on the writer thread, after a refusal too.
    std::thread::id end_thread;
    std::size_t chunks_before_end = 0;
    EXPECT_EQ(writer.Settle([&] {
      end_thread = std::this_thread::get_id();
      chunks_before_end = seen.chunks.size();
      return true;
    }),
              c.accepted);
    EXPECT_EQ(seen.chunks, c.consumed);
    EXPECT_EQ(chunks_before_end, c.consumed.size());
    seen.threads.push_back(end_thread);
    for (const std::thread::id thread : seen.threads) EXPECT_NE(thread, std::this_thread::get_id());
    // Settling forgets the refusal: the next transfer's chunks are taken again.
    EXPECT_FALSE(writer.Refused());
    writer.Post("next", 4);
    EXPECT_TRUE(writer.Settle());
    EXPECT_EQ(seen.chunks.back(), "next");
    // An end that fails makes the transfer fail.
    EXPECT_FALSE(writer.Settle([] { return false; }));
  }
}

TEST(WriterThreadTest, WhatTheConsumerThrowsComesOutOfSettleOnce) {
  Seen seen;
  WriterThread writer(seen.Consumer(), 1 << 20);
  writer.Post("throw", 5);
  writer.Post("after", 5);
  bool end_ran = false;
  EXPECT_THROW(writer.Settle([&] { return end_ran = true; }), std::runtime_error);
  EXPECT_TRUE(seen.chunks.empty());  // the chunk after it was dropped
  EXPECT_FALSE(end_ran);
  EXPECT_TRUE(writer.Settle());
}

TEST(WriterThreadTest, DropForgetsQueuedChunksAndARefusal) {
  Seen seen;
  WriterThread writer(seen.Consumer(), 1 << 20);
  writer.Post("refuse", 6);
  writer.Post("dropped", 7);
  writer.Drop();
  EXPECT_FALSE(writer.Refused());
  writer.Post("taken", 5);
  EXPECT_TRUE(writer.Settle());
  // "refuse" may have been taken before Drop or dropped with the rest.
  EXPECT_EQ(seen.chunks.back(), "taken");
  EXPECT_EQ(std::count(seen.chunks.begin(), seen.chunks.end(), "dropped"), 0);
}

TEST(WriterThreadTest, PostWaitsWhileTheQueuedBytesWouldPassTheBound) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> consumed{0};
  WriterThread writer(
      [&](const ReceivedChunk&) {
        released.wait();
        ++consumed;
        return true;
      },
      8);
  const std::string chunk(8, 'x');
  writer.Post(chunk.data(), chunk.size());  // in the consumer's hands
  writer.Post(chunk.data(), chunk.size());  // queued: the bound is full
  std::atomic<bool> third_posted{false};
  std::thread poster([&] {
    writer.Post(chunk.data(), chunk.size());
    third_posted = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(third_posted.load());
  release.set_value();
  poster.join();
  EXPECT_TRUE(third_posted.load());
  EXPECT_TRUE(writer.Settle());
  EXPECT_EQ(consumed.load(), 3);
}

TEST(WriterThreadTest, AnOwnerWaitingOnTheMainThreadServesTheConsumersCalls) {
  auto& main_queue = platform::MainThreadQueue::Instance();
  ASSERT_TRUE(main_queue.IsMainThread());
  int shown = 0;  // touched on the main thread only
  WriterThread writer(
      [&](const ReceivedChunk&) {
        main_queue.Send([&] { ++shown; });  // as a progress report does
        return true;
      },
      1);
  for (int i = 0; i < 5; ++i) writer.Post("c", 1);  // waits for room: the bound is one chunk
  EXPECT_TRUE(writer.Settle());
  EXPECT_EQ(shown, 5);
}

}  // namespace
