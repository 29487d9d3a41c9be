// A large file whose transfer was cut goes on where it stopped, in the same run and
// after a restart, with both decoders: the compressed bytes received are kept beside
// the file and replayed, and only the rest is asked for. A server that ignores the
// range, or kept bytes that are corrupt, never leave a wrong file in place.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "Tests/support/UpdateRunFixture.h"

namespace {

using testing_support::PublishedFile;
using testing_support::Read;
using testing_support::TestReply;

constexpr const char* kOldContent = "the good file installed earlier";

class ResumeTest : public testing_support::UpdateRunFixture, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    UpdateRunFixture::SetUp();
    testing_support::WriteBytes(folder / name, kOldContent);
    server.Publish(files);
    compressed = server.Compressed(name);
    cut = compressed.size() / 2;
  }

  // The large file's reply: cut after `cut` bytes when `cut_at` is set.
  void ServeLarge(std::optional<std::size_t> cut_at, bool accept_ranges = true) {
    server.Http().Serve("/" + name + ".bz2",
                        TestReply{.body = compressed, .dropAfter = cut_at, .acceptRanges = accept_ranges});
  }

  // The Range headers of the requests for the large file, in order.
  std::vector<std::string> LargeFileRanges() {
    std::vector<std::string> ranges;
    const auto gets = server.Http().Gets();
    const auto all = server.Http().Ranges();
    for (std::size_t i = 0; i < gets.size(); ++i)
      if (gets[i] == "/" + name + ".bz2") ranges.push_back(all[i]);
    return ranges;
  }

  // A cut first run that is not tried again: it fails and keeps what it received.
  void RunCut() {
    ServeLarge(cut);
    limits.retries = 0;
    ExpectFailedStage(Run());
    EXPECT_EQ(Read(folder / name), kOldContent);
    EXPECT_TRUE(std::filesystem::exists(ResumePathFor(folder / name)));
    limits = TestLimits();
    boxes.Clear();
    platform::ClearTerminationRequest();
  }

  void ExpectInstalled() {
    EXPECT_TRUE(Read(folder / name) == big);
    EXPECT_FALSE(std::filesystem::exists(ResumePathFor(folder / name)));
    EXPECT_FALSE(std::filesystem::exists(TemporaryPathFor(folder / name)));
    EXPECT_EQ(StoredOnDisk(), 2.0);
  }

  // The large file's name: a plain one, and one too long to take the resume file's
  // suffix (255 characters at most).
  const std::string name = GetParam();
  const std::string big = testing_support::VariedContent(3'000'000, 21);
  const std::vector<PublishedFile> files = {
      {.path = name, .content = big, .timestamp = 2.0, .listedSize = 9'437'185}};
  std::string compressed;
  std::size_t cut = 0;
};

TEST_P(ResumeTest, ACutTransferGoesOnInTheSameRun) {
  for (const unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    decoderThreads = threads;
    testing_support::WriteBytes(folder / name, kOldContent);
    std::filesystem::remove(folder / "data.dat");
    storedTime = 0;
    const std::size_t requests_before = LargeFileRanges().size();
    ServeLarge(cut);
    // The connection drops once; the retry finds the server well.
    std::atomic<bool> done{false};
    std::thread healer([&] {
      while (LargeFileRanges().size() == requests_before && !done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ServeLarge(std::nullopt);
    });
    limits.firstRetryPauseMilliseconds = 300;
    const std::size_t served_before = server.Http().BytesServed();
    const Outcome outcome = Run();
    done = true;
    healer.join();
    for (const auto& box : boxes.Boxes()) ADD_FAILURE() << box.caption << ": " << box.text;
    EXPECT_EQ(outcome.exit, std::nullopt);
    ExpectInstalled();
    const auto ranges = LargeFileRanges();
    ASSERT_EQ(ranges.size(), requests_before + 2);
    EXPECT_EQ(ranges[requests_before], "");
    EXPECT_EQ(ranges[requests_before + 1], "bytes=" + std::to_string(cut) + "-");
    // Each byte of the file travelled once.
    EXPECT_EQ(server.Http().BytesServed() - served_before, server.ListXml().size() + compressed.size());
  }
}

TEST_P(ResumeTest, AfterARestartTheKeptBytesAreReplayedOrTheWholeFileTakenFromAServerWithoutRanges) {
  const struct {
    const char* name;
    bool acceptRanges;
  } cases[] = {
      {"a server that answers the range", true},
      {"a server that ignores the range", false},
  };
  for (const unsigned threads : {1u, 4u}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", decoder threads " + std::to_string(threads));
      decoderThreads = threads;
      testing_support::WriteBytes(folder / name, kOldContent);
      std::filesystem::remove(folder / "data.dat");
      storedTime = 0;
      RunCut();

      ServeLarge(std::nullopt, c.acceptRanges);
      const std::size_t served_before = server.Http().BytesServed();
      EXPECT_EQ(Run().exit, std::nullopt);
      for (const auto& box : boxes.Boxes()) ADD_FAILURE() << box.caption << ": " << box.text;
      ExpectInstalled();
      EXPECT_EQ(LargeFileRanges().back(), "bytes=" + std::to_string(cut) + "-");
      const std::size_t served = server.Http().BytesServed() - served_before - server.ListXml().size();
      EXPECT_EQ(served, c.acceptRanges ? compressed.size() - cut : compressed.size());
    }
  }
}

TEST_P(ResumeTest, CorruptKeptBytesNeverReachTheFile) {
  // The single decoder finds the damaged block while replaying: the file fails and
  // the next run fetches it whole. The parallel decoder takes a block that does not
  // decode for one still arriving: the attempts that follow replay everything kept,
  // ask past its end, and the server's whole file starts it over in the same run.
  const struct {
    unsigned threads;
    bool failsFirst;
  } cases[] = {{1, true}, {4, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.threads);
    decoderThreads = c.threads;
    testing_support::WriteBytes(folder / name, kOldContent);
    std::filesystem::remove(folder / "data.dat");
    storedTime = 0;
    RunCut();
    // One byte changed inside the first block of what was kept.
    const std::string kept_path = ResumePathFor(folder / name);
    std::string kept = Read(kept_path);
    ASSERT_GT(kept.size(), 1000u);
    kept[kept.size() / 8] = static_cast<char>(kept[kept.size() / 8] ^ 0x55);
    testing_support::WriteBytes(kept_path, kept);

    ServeLarge(std::nullopt);
    const Outcome outcome = Run();
    if (c.failsFirst) {
      ExpectFailedStage(outcome);
      EXPECT_EQ(Read(folder / name), kOldContent);
      EXPECT_FALSE(std::filesystem::exists(kept_path));
      EXPECT_FALSE(std::filesystem::exists(TemporaryPathFor(folder / name)));
      boxes.Clear();
      platform::ClearTerminationRequest();
      EXPECT_EQ(Run().exit, std::nullopt);
      EXPECT_EQ(LargeFileRanges().back(), "");
    } else {
      EXPECT_EQ(outcome.exit, std::nullopt);
    }
    ExpectInstalled();
  }
}

TEST_P(ResumeTest, KeptBytesOfAnotherVersionOfTheFileAreNotReplayed) {
  RunCut();
  // The game was republished meanwhile: the kept bytes belong to the old version.
  const std::string newer = testing_support::VariedContent(3'000'000, 22);
  server.Publish({{.path = name, .content = newer, .timestamp = 3.0, .listedSize = 9'437'185}});
  EXPECT_EQ(Run().exit, std::nullopt);
  for (const auto& box : boxes.Boxes()) ADD_FAILURE() << box.caption << ": " << box.text;
  EXPECT_TRUE(Read(folder / name) == newer);
  EXPECT_EQ(LargeFileRanges().back(), "");
  EXPECT_FALSE(std::filesystem::exists(ResumePathFor(folder / name)));
}

INSTANTIATE_TEST_SUITE_P(Names, ResumeTest, ::testing::Values("large.pak", std::string(243, 'l') + ".pak"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param == "large.pak" ? std::string("Plain") : std::string("Long");
                         });

}  // namespace
