// With more than one job the thread that feeds the download stream only
// receives: digests, file completion, writes and their boxes happen on another
// thread, also for the blocks written when the transfer ends. With one job all
// of it happens on the feeding thread.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Framework/MessageBox.h"
#include "Tests/support/Bzip2Data.h"
#include "Tests/support/DownloadStreamRun.h"
#include "Tests/support/TempFolder.h"
#include "Engine/Download/DownloadStream.h"

namespace {

using testing_support::CompressAtLevel;
using testing_support::Md5HexOf;
using testing_support::VariedContent;

// Records each box with the thread it was shown on.
class BoxThreads {
 public:
  BoxThreads()
      : previous_(platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& request) {
          std::lock_guard lock(mutex_);
          boxes_.push_back({request.text, std::this_thread::get_id()});
        })) {}
  ~BoxThreads() { platform::SetMessageBoxHandler(previous_); }

  struct Box {
    std::string text;
    std::thread::id thread;
  };
  std::vector<Box> Boxes() const {
    std::lock_guard lock(mutex_);
    return boxes_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Box> boxes_;
  platform::MessageBoxHandler previous_;
};

TEST(ReceivingThreadTest, OnlyOneJobCompletesFilesOnTheFeedingThread) {
  // Two files, the first with a digest the list does not match: its box is shown
  // where its stream was completed. The second is the last stream of the reply.
  const std::string first = VariedContent(250'000, 1);
  const std::string second = VariedContent(120'000, 2);
  const std::string reply = CompressAtLevel(first, 1) + CompressAtLevel(second, 1);
  const struct {
    unsigned threads;
    bool onFeedingThread;
  } cases[] = {{1, true}, {3, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE("decoder threads: " + std::to_string(c.threads));
    testing_support::TempFolder folder;
    testing_support::ScopedCurrentFolder inside(folder.Path());
    std::vector<File> list;
    list.emplace_back(false, false, "first.dat", Md5HexOf(first + "x"), 1, 0);
    list.emplace_back(false, false, "second.dat", Md5HexOf(second), 1, 0);
    list.emplace_back();
    testing_support::QuietProgress progress;
    BoxThreads boxes;
    {
      DownloadStream stream(progress.Reporter(), c.threads);
      stream.Begin(list.data());
      progress.Reporter().ResetReceivedCount();
      for (std::size_t at = 0; at < reply.size(); at += 4'096) {
        const std::size_t n = std::min<std::size_t>(4'096, reply.size() - at);
        ASSERT_EQ(stream.Consume(reply.data() + at, n), n);
      }
      EXPECT_TRUE(stream.TransferEnded());
      EXPECT_TRUE(stream.DigestMismatch());
      EXPECT_EQ(stream.CurrentEntry(), &list[2]);
    }
    EXPECT_EQ(testing_support::ReadBytes(folder / "second.dat"), std::vector<std::uint8_t>(second.begin(), second.end()));
    const auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Hashes mismatch!");
    EXPECT_EQ(shown[0].thread == std::this_thread::get_id(), c.onFeedingThread);
  }
}

// The threads of this process now.
std::size_t ProcessThreads() {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                                std::filesystem::directory_iterator()));
}

TEST(ReceivingThreadTest, OneJobStartsNoThreadAndMoreStartTheirs) {
  // ThreadSanitizer starts a helper thread of its own with the first thread a
  // program starts: one started and joined here puts it in the count before.
  std::thread([] {}).join();
  const std::string content = VariedContent(250'000, 3);
  const std::string reply = CompressAtLevel(content, 1);
  for (const unsigned jobs : {1u, 3u}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    testing_support::TempFolder folder;
    testing_support::ScopedCurrentFolder inside(folder.Path());
    std::vector<File> list;
    list.emplace_back(false, false, "a.dat", Md5HexOf(content), 1, 0);
    list.emplace_back();
    testing_support::QuietProgress progress;
    const std::size_t before = ProcessThreads();
    DownloadStream stream(progress.Reporter(), jobs);
    // One job: nothing but this thread; more: the decoder threads and the writer.
    EXPECT_EQ(ProcessThreads(), jobs == 1 ? before : before + jobs + 1);
    stream.Begin(list.data());
    progress.Reporter().ResetReceivedCount();
    for (std::size_t at = 0; at < reply.size(); at += 4'096) {
      const std::size_t n = std::min<std::size_t>(4'096, reply.size() - at);
      ASSERT_EQ(stream.Consume(reply.data() + at, n), n);
    }
    EXPECT_TRUE(stream.TransferEnded());
    EXPECT_EQ(stream.CurrentEntry(), &list[1]);
    EXPECT_EQ(testing_support::ReadBytes(folder / "a.dat"), std::vector<std::uint8_t>(content.begin(), content.end()));
  }
}

}  // namespace
