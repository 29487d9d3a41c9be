// The receiving side of the parallel decoder: the splitter cuts real bzip2 streams
// into blocks that decode one by one (DecodeBlock) to the whole content, in any
// chunking, and refuses stream headers where libbz2 does.
#include <gtest/gtest.h>

#include <set>

#include "Tests/support/Bzip2Data.h"
#include "Tests/support/DownloadStreamRun.h"
#include "Engine/Decode/BlockDecoder.h"
#include "Engine/Decode/BlockSplitter.h"

namespace {

using testing_support::CompressAtLevel;
using testing_support::VariedContent;

// Decodes every block at once and keeps the streams' ends.
class DecodingSink : public BlockSplitter::Sink {
 public:
  explicit DecodingSink(BlockSplitter& splitter, int streams) : splitter_(splitter), streamsLeft_(streams) {}

  bool BlockFound(BitBuffer block, int level) override {
    const DecodedBlock decoded = DecodeBlock(block, level);
    EXPECT_TRUE(decoded.valid);
    output += decoded.output;
    crc = ((crc << 1) | (crc >> 31)) ^ decoded.crc;
    return true;
  }
  bool StreamEnded(std::uint32_t stored_crc, std::uint64_t length) override {
    EXPECT_EQ(stored_crc, crc);
    crc = 0;
    lengths.push_back(length);
    splitter_.ExpectAnotherStream(--streamsLeft_ > 0);
    return true;
  }

  std::string output;
  std::vector<std::uint64_t> lengths;

 private:
  BlockSplitter& splitter_;
  int streamsLeft_;
  std::uint32_t crc = 0;
};

TEST(BlockSplitterTest, BlocksOfStreamsDecodeToTheContentInAnyChunking) {
  // Several blocks at block size 1 with a short last one, an empty stream, one
  // block at block size 9.
  const std::string first = VariedContent(260'000, 1), third = VariedContent(5'000, 2);
  const std::string streams[] = {CompressAtLevel(first, 1), CompressAtLevel("", 9), CompressAtLevel(third, 9)};
  const std::string reply = streams[0] + streams[1] + streams[2];
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{4'096}, reply.size()}) {
    SCOPED_TRACE(chunk);
    BlockSplitter splitter;
    splitter.Restart(true);
    DecodingSink sink(splitter, 3);
    for (std::size_t at = 0; at < reply.size(); at += chunk) {
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(reply.data()) + at;
      ASSERT_EQ(splitter.Feed(bytes, std::min(chunk, reply.size() - at), sink), BlockSplitter::Stop::None);
    }
    EXPECT_EQ(sink.output, first + third);
    EXPECT_EQ(sink.lengths, (std::vector<std::uint64_t>{streams[0].size(), streams[1].size(), streams[2].size()}));
    EXPECT_TRUE(splitter.JustEndedStream());
  }
}

// The bit offsets (0 to 7) at which `magic` starts in `data`.
std::set<unsigned> MagicOffsets(const std::string& data, std::uint64_t magic) {
  std::set<unsigned> offsets;
  std::uint64_t window = 0;
  for (std::uint64_t bit = 0; bit < data.size() * 8ull; ++bit) {
    window = ((window << 1) | ((static_cast<unsigned char>(data[bit / 8]) >> (7 - bit % 8)) & 1)) & 0xFFFFFFFFFFFFull;
    if (bit >= 47 && window == magic) offsets.insert(static_cast<unsigned>((bit - 47) % 8));
  }
  return offsets;
}

TEST(BlockSplitterTest, FindsBothMagicsAtEveryBitOffset) {
  // Streams of many sizes, half of them of three blocks: their block and end-of-stream
  // magics fall at every bit position of a byte.
  constexpr unsigned kStreams = 32;
  std::string reply, content;
  std::vector<std::uint64_t> lengths;
  for (unsigned i = 0; i < kStreams; ++i) {
    const std::string part = VariedContent(i % 2 == 0 ? 210'000 + i * 997 : 700 + i * 131, i + 10);
    const std::string stream = CompressAtLevel(part, 1);
    reply += stream;
    content += part;
    lengths.push_back(stream.size());
  }
  const std::set<unsigned> all = {0, 1, 2, 3, 4, 5, 6, 7};
  ASSERT_EQ(MagicOffsets(reply, kBlockMagic), all);
  ASSERT_EQ(MagicOffsets(reply, kEndOfStreamMagic), all);
  BlockSplitter splitter;
  splitter.Restart(true);
  DecodingSink sink(splitter, kStreams);
  ASSERT_EQ(splitter.Feed(reinterpret_cast<const std::uint8_t*>(reply.data()), reply.size(), sink),
            BlockSplitter::Stop::None);
  EXPECT_EQ(sink.output, content);
  EXPECT_EQ(sink.lengths, lengths);
}

TEST(BlockSplitterTest, RefusesWhereLibbz2Does) {
  const std::string stream = CompressAtLevel("content", 9);
  const struct {
    const char* name;
    std::string reply;
    BlockSplitter::Stop stop;
    std::size_t refusedAt;
    std::size_t streamStart;
  } cases[] = {
      {"text", "Missing a.dat.bz2", BlockSplitter::Stop::NotBzip2, 0, 0},
      {"block size 0", "BZh0", BlockSplitter::Stop::NotBzip2, 3, 0},
      {"text after a stream", stream + "BZx", BlockSplitter::Stop::NotBzip2, stream.size() + 2, stream.size()},
      {"no block magic", "BZh91AY&SX", BlockSplitter::Stop::BadBlockHeader, 9, 0},
      {"a stream more than expected", stream + stream, BlockSplitter::Stop::DataAfterLastStream, stream.size(), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BlockSplitter splitter;
    splitter.Restart(true);
    // Two streams are expected, except where a second one is the fault.
    DecodingSink sink(splitter, c.stop == BlockSplitter::Stop::DataAfterLastStream ? 1 : 2);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.reply.data());
    EXPECT_EQ(splitter.Feed(bytes, c.reply.size(), sink), c.stop);
    EXPECT_EQ(splitter.StoppedAt(), c.refusedAt);
    if (c.stop == BlockSplitter::Stop::NotBzip2) { EXPECT_EQ(splitter.StreamStartInInput(), c.streamStart); }
  }
}

}  // namespace
