// A large file whose transfer was cut goes on where it stopped, in the same run and
// after a restart, with both decoders: the compressed bytes received are kept beside
// the file and replayed, and only the rest is asked for. A server that ignores the
// range, or kept bytes that are corrupt, never leave a wrong file in place.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include <sys/mount.h>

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

// Kept bytes that do not decode are dropped without a box, and the file is fetched
// whole in the same run (the single decoder finds the damage while replaying; the
// parallel one may take the damaged block for one still arriving and find it in
// the reply that follows, which then starts the file over).
TEST_P(ResumeTest, CorruptKeptBytesAreDroppedAndTheFileFetchedWholeInTheSameRun) {
  const struct {
    const char* name;
    std::function<void(std::string&)> damage;
  } damages[] = {
      {"a byte changed inside the first block",
       [](std::string& kept) { kept[kept.size() / 8] = static_cast<char>(kept[kept.size() / 8] ^ 0x55); }},
      {"bytes that are not bzip2 at all",
       [](std::string& kept) {
         const std::size_t line = kept.find('\n') + 1;
         for (std::size_t i = line; i < kept.size(); ++i) kept[i] = static_cast<char>(i * 7 % 251);
       }},
  };
  for (const unsigned threads : {1u, 4u}) {
    for (const auto& d : damages) {
      SCOPED_TRACE(std::string(d.name) + ", decoder threads " + std::to_string(threads));
      decoderThreads = threads;
      testing_support::WriteBytes(folder / name, kOldContent);
      std::filesystem::remove(folder / "data.dat");
      storedTime = 0;
      RunCut();
      const std::string kept_path = ResumePathFor(folder / name);
      std::string kept = Read(kept_path);
      ASSERT_GT(kept.size(), 1000u);
      d.damage(kept);
      testing_support::WriteBytes(kept_path, kept);

      ServeLarge(std::nullopt);
      const Outcome outcome = Run();
      EXPECT_EQ(outcome.exit, std::nullopt);
      for (const auto& box : boxes.Boxes()) ADD_FAILURE() << box.caption << ": " << box.text.substr(0, 200);
      // The single decoder finds the damage in the replay and asks for the whole
      // file at once; the parallel one may ask for the rest first.
      if (threads == 1) { EXPECT_EQ(LargeFileRanges().back(), ""); }
      ExpectInstalled();
    }
  }
}

// A 206 reply for another range than the one asked for is of no use: the file is
// asked for again from its start, and installed in the same run.
TEST_P(ResumeTest, ARangeThatStartsElsewhereStartsTheFileOver) {
  for (const unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    decoderThreads = threads;
    testing_support::WriteBytes(folder / name, kOldContent);
    std::filesystem::remove(folder / "data.dat");
    storedTime = 0;
    RunCut();
    server.Http().Serve("/" + name + ".bz2", TestReply{.body = compressed, .acceptRanges = true, .rangeStartsEarlier = 100});
    EXPECT_EQ(Run().exit, std::nullopt);
    for (const auto& box : boxes.Boxes()) ADD_FAILURE() << box.caption << ": " << box.text.substr(0, 200);
    ExpectInstalled();
    const auto ranges = LargeFileRanges();
    ASSERT_GE(ranges.size(), 2u);
    EXPECT_EQ(ranges[ranges.size() - 2], "bytes=" + std::to_string(cut) + "-");
    EXPECT_EQ(ranges.back(), "");
  }
}

// A side file that holds more than the listed compressed size is not the start
// of the listed file: it is dropped unread and the file fetched whole.
TEST_P(ResumeTest, ASideFileLongerThanTheListedSizeIsNotReplayed) {
  RunCut();
  const std::string kept_path = ResumePathFor(folder / name);
  const std::string kept = Read(kept_path);
  const std::string header = kept.substr(0, kept.find('\n') + 1);
  // The whole stream, then more bytes than the listed size leaves room for.
  const std::uint64_t listed = files[0].listedSize;
  ASSERT_LT(compressed.size(), listed);
  testing_support::WriteBytes(kept_path, header + compressed + std::string(listed - compressed.size() + 1, 'x'));
  const std::size_t requests_before = LargeFileRanges().size();
  ServeLarge(std::nullopt);
  EXPECT_EQ(Run().exit, std::nullopt);
  for (const auto& box : boxes.Boxes()) ADD_FAILURE() << box.caption << ": " << box.text.substr(0, 200);
  ExpectInstalled();
  const auto ranges = LargeFileRanges();
  ASSERT_EQ(ranges.size(), requests_before + 1);
  EXPECT_EQ(ranges.back(), "");
}

// A reply never goes past the entry's listed compressed size: a server that sends
// more sends no such file. The transfer stops there, nothing is kept, and the old
// file stays.
TEST_P(ResumeTest, AReplyStopsAtTheListedSize) {
  // Bytes bzip2 cannot shrink: the stream is longer than the size listed for it.
  std::string noise(10'000'000, '\0');
  std::uint32_t state = 2463534242u;
  for (char& byte : noise) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<char>(state >> 24);
  }
  const std::uint64_t listed = 9'437'185;
  server.Publish({{.path = name, .content = noise, .timestamp = 2.0, .listedSize = listed}});
  ASSERT_GT(server.Compressed(name).size(), listed);
  for (const unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    decoderThreads = threads;
    limits.retries = 0;
    ExpectFailedStage(Run());
    limits = TestLimits();
    bool named = false;
    for (const auto& box : boxes.Boxes())
      named |= box.text.find("The reply is longer than the file's listed size of " + std::to_string(listed) +
                             " bytes.") != std::string::npos;
    EXPECT_TRUE(named);
    EXPECT_EQ(Read(folder / name), kOldContent);
    EXPECT_FALSE(std::filesystem::exists(ResumePathFor(folder / name)));
    EXPECT_FALSE(std::filesystem::exists(TemporaryPathFor(folder / name)));
    boxes.Clear();
    platform::ClearTerminationRequest();
  }
}

// A small file system of its own at `at` (tmpfs), unmounted when it goes.
// Nothing when this process may not mount one (not root).
class SmallDisk {
 public:
  static std::unique_ptr<SmallDisk> Mount(const std::filesystem::path& at, std::uint64_t bytes) {
    std::filesystem::create_directories(at);
    const std::string options = "size=" + std::to_string(bytes);
    if (::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) != 0) return nullptr;
    return std::unique_ptr<SmallDisk>(new SmallDisk(at));
  }
  ~SmallDisk() { ::umount2(at_.c_str(), MNT_DETACH); }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

 private:
  explicit SmallDisk(std::filesystem::path at) : at_(std::move(at)) {}
  std::filesystem::path at_;
};

// With room for the file but not for the file and its side file, the side file
// gives way: the download goes on and the file is installed.
TEST_P(ResumeTest, OnAShortDiskTheSideFileGivesWayToTheFile) {
  const auto disk = SmallDisk::Mount(folder / "disk", 45ull << 20);
  if (!disk) GTEST_SKIP() << "a tmpfs cannot be mounted here";
  // 30 MB that bzip2 cannot shrink.
  std::string noise(30'000'000, '\0');
  std::uint32_t state = 88172645u;
  for (char& byte : noise) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<char>(state >> 24);
  }
  server.Publish({{.path = "disk\\" + name, .content = noise, .timestamp = 2.0,
                   .listedLength = noise.size()}});
  for (const unsigned threads : {0u, 1u}) {
    SCOPED_TRACE(threads);
    decoderThreads = threads;
    std::filesystem::remove(folder / "disk" / std::filesystem::path(name));
    std::filesystem::remove(folder / "data.dat");
    storedTime = 0;
    EXPECT_EQ(Run().exit, std::nullopt);
    for (const auto& box : boxes.Boxes()) ADD_FAILURE() << box.caption << ": " << box.text.substr(0, 200);
    boxes.Clear();
    platform::ClearTerminationRequest();
    EXPECT_TRUE(Read(folder / "disk" / std::filesystem::path(name)) == noise);
    EXPECT_FALSE(std::filesystem::exists(ResumePathFor(folder / "disk" / std::filesystem::path(name))));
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
