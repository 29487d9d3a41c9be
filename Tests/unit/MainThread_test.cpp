// The main-thread queue and TThread: how workers reach the main thread, and what
// happens when a call they put there throws.
#include <gtest/gtest.h>

#include <atomic>

#include "Framework/MainThread.h"
#include "Framework/MessageBox.h"
#include "Framework/ProcessExit.h"
#include "Framework/Thread.h"

namespace {

class Worker final : public platform::TThread {
 public:
  explicit Worker(std::function<void()> body) : body_(std::move(body)) {}
  ~Worker() override { WaitForEnd(); }

 protected:
  void Execute() override { body_(); }

 private:
  std::function<void()> body_;
};

TEST(MainThreadQueue, AQueuedCallThatThrowsIsShownAndTheBatchGoesOn) {
  platform::MessageBoxRecorder boxes;
  std::atomic<bool> served{false};
  // The worker queues a throwing call, then waits behind it in Synchronize: the
  // wait ends only if the queue goes on after the exception.
  Worker worker([&] {
    platform::TThread::Queue([] { throw std::runtime_error("queued call failed"); });
    platform::TThread::Synchronize([&] { served = true; });
  });
  worker.Start();
  worker.WaitFor();
  EXPECT_TRUE(served);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "queued call failed");
  EXPECT_EQ(boxes.Boxes()[0].caption, platform::kApplicationTitle);
}

TEST(MainThreadQueue, AProcessExitInsideAServedCallNeverLeavesADestructor) {
  platform::ProcessExitInterceptor interceptor;
  std::atomic<bool> after{false};
  {
    Worker worker([&] {
      platform::TThread::Queue([] { platform::EndProcess(platform::ExitReason::Closed); });
      platform::TThread::Synchronize([&] { after = true; });
    });
    worker.Start();
    // Destroyed without WaitFor: the destructor serves the queue, survives the
    // intercepted exit and still lets the worker finish.
  }
  EXPECT_TRUE(after);
  // The exit reaches the next turn of the loop instead.
  EXPECT_THROW(platform::MainThreadQueue::Instance().ProcessPending(), platform::ProcessExitIntercepted);
}

TEST(MainThreadQueue, WaitForRethrowsAProcessExitOnceTheWorkerHasEnded) {
  platform::ProcessExitInterceptor interceptor;
  std::atomic<bool> finished{false};
  Worker worker([&] {
    platform::TThread::Queue([] { platform::EndProcess(platform::ExitReason::Closed); });
    platform::TThread::Synchronize([] {});
    finished = true;
  });
  worker.Start();
  EXPECT_THROW(worker.WaitFor(), platform::ProcessExitIntercepted);
  EXPECT_TRUE(finished);
}

}  // namespace
