// Several files hashed at once in the lanes of one vector: every digest must be
// the file's MD5 whatever the other lanes hold, however the lengths fall on the
// 64-byte blocks, and whichever lane a file lands in.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>

#include "Framework/MessageBox.h"
#include "Tests/support/Bzip2Data.h"
#include "Tests/support/TempFolder.h"
#include "Engine/Check/FileHashLanes.h"
#include "Core/FileUtils.h"

namespace {

Md5Lanes::Digest Md5Of(const std::string& content) {
  File entry;
  ParseHash(testing_support::Md5Hex(content), entry);
  return entry.hash;
}

// Lengths around the padding's boundaries, a read block's, and a few sizes
// where lanes end at different steps.
const std::size_t kLengths[] = {0,     1,     55,    56,     63,     64,     65,     119,     120,   127,
                                128,   1000,  4096,  65'535, 65'536, 65'537, 65'600, 131'072, 200'003, 3};

TEST(Md5Lanes, EachLaneGivesItsOwnMessagesDigest) {
  // All eight lanes at once with different lengths, then every lane reused for a
  // message of another length, so lanes start and end at different blocks.
  for (std::size_t round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    Md5Lanes lanes;
    std::vector<std::string> messages;
    for (std::size_t lane = 0; lane < Md5Lanes::kLanes; ++lane)
      messages.push_back(testing_support::VariedContent(kLengths[(lane * 3 + round * 7) % std::size(kLengths)],
                                                        static_cast<unsigned>(lane + 10 * round)));
    std::array<std::size_t, Md5Lanes::kLanes> done{};
    // Blocks go in while every lane still has one; then each lane ends alone.
    for (;;) {
      std::size_t common = SIZE_MAX;
      for (std::size_t lane = 0; lane < Md5Lanes::kLanes; ++lane)
        common = std::min(common, (messages[lane].size() - done[lane]) / Md5Lanes::kBlockSize);
      if (common == 0) break;
      std::array<const std::uint8_t*, Md5Lanes::kLanes> blocks{};
      for (std::size_t lane = 0; lane < Md5Lanes::kLanes; ++lane)
        blocks[lane] = reinterpret_cast<const std::uint8_t*>(messages[lane].data()) + done[lane];
      lanes.AddBlocks(blocks, common);
      for (std::size_t& d : done) d += common * Md5Lanes::kBlockSize;
    }
    for (std::size_t lane = 0; lane < Md5Lanes::kLanes; ++lane) {
      const auto* data = reinterpret_cast<const std::uint8_t*>(messages[lane].data());
      const std::size_t whole = (messages[lane].size() - done[lane]) / Md5Lanes::kBlockSize;
      lanes.AddBlocksToLane(lane, data + done[lane], whole);
      done[lane] += whole * Md5Lanes::kBlockSize;
      EXPECT_EQ(lanes.Finish(lane, data + done[lane], messages[lane].size() - done[lane], messages[lane].size()),
                Md5Of(messages[lane]))
          << "lane " << lane << ", " << messages[lane].size() << " bytes";
    }
  }
}

TEST(Md5Lanes, AnIdleLaneKeepsItsState) {
  const std::string first = testing_support::VariedContent(128, 1);
  const std::string other = testing_support::VariedContent(640, 2);
  Md5Lanes lanes;
  const auto* a = reinterpret_cast<const std::uint8_t*>(first.data());
  const auto* b = reinterpret_cast<const std::uint8_t*>(other.data());
  // Lane 0 takes its two blocks while lane 1 takes ten in two calls, idle in
  // the second.
  lanes.AddBlocks({a, b}, 2);
  lanes.AddBlocks({nullptr, b + 128}, 8);
  EXPECT_EQ(lanes.Finish(0, a + 128, 0, 128), Md5Of(first));
  EXPECT_EQ(lanes.Finish(1, b + 640, 0, 640), Md5Of(other));
}

TEST(FileHashLanes, FilesOfEveryLengthAreComparedWithTheirOwnDigest) {
  testing_support::TempFolder folder;
  // More files than lanes: lanes are refilled as files end. Every third file is
  // compared with a wrong digest (one bit off).
  struct Expected {
    bool matches;
    std::size_t size;
  };
  std::map<std::size_t, Expected> expected;
  std::vector<std::pair<std::string, Md5Lanes::Digest>> files;
  for (std::size_t i = 0; i < 3 * std::size(kLengths); ++i) {
    const std::size_t size = kLengths[i % std::size(kLengths)] + (i / std::size(kLengths)) * 7;
    const std::string content = testing_support::VariedContent(size, static_cast<unsigned>(i));
    const std::string path = folder / ("f" + std::to_string(i));
    testing_support::WriteBytes(path, content);
    Md5Lanes::Digest digest = Md5Of(content);
    const bool matches = i % 3 != 0;
    if (!matches) digest[i % 16] ^= 1;
    files.emplace_back(path, digest);
    expected[i] = {matches, size};
  }

  FileHashLanes lanes;
  std::map<std::size_t, bool> results;
  std::size_t next = 0;
  while (next < files.size() || !lanes.Empty()) {
    while (next < files.size() && lanes.HasFreeLane()) {
      ASSERT_FALSE(lanes.Add(files[next].first, files[next].second, next).has_value());
      ++next;
    }
    for (const FileHashLanes::Result& result : lanes.Step()) {
      EXPECT_TRUE(results.emplace(result.tag, result.matches).second) << "file " << result.tag << " ended twice";
    }
  }
  ASSERT_EQ(results.size(), files.size());
  for (const auto& [tag, matches] : results)
    EXPECT_EQ(matches, expected[tag].matches) << "file " << tag << " of " << expected[tag].size << " bytes";
}

TEST(FileHashLanes, AFileThatCannotBeOpenedEndsAtOnceWithFileMd5sBox) {
  testing_support::TempFolder folder;
  platform::MessageBoxRecorder boxes;
  FileHashLanes lanes;
  const auto result = lanes.Add(folder / "missing.dat", Md5Lanes::Digest{}, 7);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->tag, 7u);
  EXPECT_FALSE(result->matches);
  EXPECT_TRUE(lanes.Empty());
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, folder / "missing.dat");
  EXPECT_EQ(boxes.Boxes()[0].caption, std::to_string(ENOENT));
}

}  // namespace
