// The block pipeline over replies cut into chunks of every size, with one job and
// with several: each leaves what the reply taken in one chunk with one job leaves,
// and every file it completes holds its listed content. The fixtures cover what a reply can hold: one block,
// many blocks with a short last one, files of exactly one block, empty files, a
// false block or end-of-stream magic inside compressed data, corrupt blocks,
// replies cut inside a block and between blocks, text instead of a stream, an
// extra stream, digest mismatches and files that cannot be created; each at
// chunk sizes from 1 byte to 1 MiB.
#include <gtest/gtest.h>

#include <functional>

#include "Tests/support/Bzip2Data.h"
#include "Tests/support/DownloadStreamRun.h"
#include "Engine/Decode/BlockDecoder.h"
#include "Engine/Decode/ParallelDecoder.h"

namespace {

using testing_support::CompressAtLevel;
using testing_support::DecoderRun;
using testing_support::VariedContent;

constexpr unsigned kThreads = 3;

struct Entry {
  std::string path{};
  std::string content{};
  int level = 9;
  bool wrongDigest = false;
};

// Content whose every block starts its symbol map with `magic`: bzip2 writes a
// 16-bit map of the used 16-byte ranges and then a 16-bit map of each used
// range, so the set of byte values spells the 48 bits right after the block's
// own header.
std::string ContentSpellingMagic(std::uint64_t magic, std::size_t size, unsigned seed) {
  const auto ranges = static_cast<unsigned>(magic >> 32);
  const unsigned maps[2] = {static_cast<unsigned>(magic >> 16) & 0xFFFF, static_cast<unsigned>(magic) & 0xFFFF};
  std::string alphabet;
  unsigned used = 0;
  for (unsigned range = 0; range < 16; ++range) {
    if (!((ranges >> (15 - range)) & 1)) continue;
    const unsigned map = used < 2 ? maps[used] : 0x8000;
    ++used;
    for (unsigned bit = 0; bit < 16; ++bit)
      if ((map >> (15 - bit)) & 1) alphabet += static_cast<char>(range * 16 + bit);
  }
  // No byte twice in a row: bzip2's first run-length step would add count bytes
  // to the block and so to its symbol map.
  std::string text;
  std::uint32_t state = 2463534242u + seed;
  while (text.size() < size) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    const char next = alphabet[state % alphabet.size()];
    if (text.empty() || text.back() != next) text += next;
  }
  // Every byte value of the alphabet appears in each block.
  for (std::size_t at = 0; at + alphabet.size() < size; at += 50'000) text.replace(at, alphabet.size(), alphabet);
  return text;
}

// Text that compresses well, so that several blocks make a small stream.
std::string LogContent(std::size_t size) {
  std::string text;
  for (unsigned line = 0; text.size() < size; ++line)
    text += "entry " + std::to_string(line * 7919 % 100'003) + " of the log, state " + std::to_string(line % 13) + "\n";
  text.resize(size);
  return text;
}

// Bit positions of the block magic in `stream` (real ones and false ones).
std::vector<std::uint64_t> BlockMagicPositions(const std::string& stream) {
  std::vector<std::uint64_t> positions;
  std::uint64_t window = 0;
  for (std::uint64_t bit = 0; bit < stream.size() * 8ull; ++bit) {
    window = ((window << 1) | ((static_cast<unsigned char>(stream[bit / 8]) >> (7 - bit % 8)) & 1)) & 0xFFFFFFFFFFFFull;
    if (bit >= 47 && window == kBlockMagic) positions.push_back(bit - 47);
  }
  return positions;
}

// The list and the streams of `entries` (an entry with an empty path and content
// "skip" stands for a listed entry without a stream).
struct Prepared {
  std::vector<File> list;
  std::vector<std::string> streams;
  std::string Joined() const {
    std::string all;
    for (const auto& stream : streams) all += stream;
    return all;
  }
};

Prepared Prepare(const std::vector<Entry>& entries) {
  Prepared prepared;
  for (const Entry& entry : entries) {
    if (entry.level == 0) {  // listed, but without a stream
      prepared.list.emplace_back(false, false, entry.path, testing_support::Md5HexOf(""), 0, 0);
      continue;
    }
    const std::string stream = CompressAtLevel(entry.content, entry.level);
    const std::string digest = testing_support::Md5HexOf(entry.wrongDigest ? entry.content + "x" : entry.content);
    prepared.list.emplace_back(false, false, entry.path, digest, stream.size(), 0);
    prepared.streams.push_back(stream);
  }
  prepared.list.emplace_back();
  return prepared;
}

struct Case {
  const char* name;
  std::vector<Entry> entries;
  // The transfers of the stage, made from the entries' streams.
  std::function<std::vector<std::string>(const Prepared&)> transfers;
};

std::vector<std::string> WholeReply(const Prepared& p) { return {p.Joined()}; }

const std::vector<Entry> kManyBlocks = {{"big.dat", VariedContent(350'000, 3), 1},
                                       {"empty.dat", "", 1},
                                       {"skipped.dat", "", 0},
                                       {"one.dat", VariedContent(99'981, 4), 1},
                                       {"two.dat", VariedContent(99'982, 5), 1},
                                       {"five.dat", VariedContent(120'000, 6), 5}};

std::vector<Case> Cases() {
  return {
      {"one block", {{"a.dat", VariedContent(60'000, 1)}}, WholeReply},
      {"many blocks, a short last block, exactly one block, empty, skipped", kManyBlocks, WholeReply},
      {"many small blocks", {{"log.txt", LogContent(260'000), 1}, {"b.dat", "second", 9}}, WholeReply},
      {"the block magic inside compressed data",
       {{"m.dat", ContentSpellingMagic(kBlockMagic, 180'000, 7), 1}, {"n.dat", "after", 1}},
       WholeReply},
      {"the end-of-stream magic inside compressed data",
       {{"e.dat", ContentSpellingMagic(kEndOfStreamMagic, 180'000, 8), 1}, {"f.dat", "after", 1}},
       WholeReply},
      {"a digest mismatch, then more entries",
       {{"a.dat", "first", 9}, {"b.dat", VariedContent(150'000, 9), 1, true}, {"c.dat", "third", 9}},
       WholeReply},
      {"text instead of the first stream, then the repeat",
       {{"a.dat", VariedContent(80'000, 2), 1}, {"b.dat", "second", 9}},
       [](const Prepared& p) { return std::vector<std::string>{"Missing a.dat.bz2", p.Joined()}; }},
      {"text between streams, then the repeat",
       {{"a.dat", VariedContent(150'000, 2), 1}, {"b.dat", "second", 9}},
       [](const Prepared& p) {
         return std::vector<std::string>{p.streams[0] + "Missing b.dat.bz2", p.streams[1]};
       }},
      {"text twice for the same entry",
       {{"a.dat", "first", 9}, {"b.dat", "second", 9}},
       [](const Prepared& p) {
         return std::vector<std::string>{p.streams[0] + "<html>error</html>", "Missing b.dat.bz2"};
       }},
      {"one stream more than listed",
       {{"a.dat", VariedContent(150'000, 2), 1}},
       [](const Prepared& p) { return std::vector<std::string>{p.Joined() + CompressAtLevel("extra", 9)}; }},
      {"a stream header without a block magic",
       {{"a.dat", "first", 9}, {"b.dat", "second", 9}},
       [](const Prepared& p) {
         std::string broken = p.streams[1];
         broken[5] = 'X';
         return std::vector<std::string>{p.streams[0] + broken};
       }},
      {"a reply cut inside a block",
       {{"big.dat", VariedContent(350'000, 3), 1}},
       [](const Prepared& p) {
         const auto magics = BlockMagicPositions(p.streams[0]);
         return std::vector<std::string>{p.streams[0].substr(0, magics.at(2) / 8 - 100)};
       }},
      {"a reply cut between blocks",
       {{"big.dat", VariedContent(350'000, 3), 1}},
       [](const Prepared& p) {
         const auto magics = BlockMagicPositions(p.streams[0]);
         return std::vector<std::string>{p.streams[0].substr(0, magics.at(2) / 8 + 1)};
       }},
      {"a corrupt block",
       {{"a.dat", "first", 9}, {"big.dat", VariedContent(350'000, 3), 1}, {"c.dat", "third", 9}},
       [](const Prepared& p) {
         std::string corrupt = p.streams[1];
         const auto magics = BlockMagicPositions(corrupt);
         corrupt[(magics.at(1) + magics.at(2)) / 16] ^= 0x10;
         return std::vector<std::string>{p.streams[0] + corrupt + p.streams[2]};
       }},
      {"a file that cannot be created",
       {{"a.dat", VariedContent(150'000, 2), 1}, {"missing\\b.dat", "second", 9}},
       WholeReply},
  };
}

// The fixtures hold what they are named for: each block of these streams has a
// false magic right after its header.
TEST(ParallelDecoderTest, FixturesSpellFalseMagics) {
  const std::string with_block_magic = CompressAtLevel(ContentSpellingMagic(kBlockMagic, 180'000, 7), 1);
  EXPECT_EQ(BlockMagicPositions(with_block_magic).at(1), 32u + 105u);
  const std::string with_end_magic = CompressAtLevel(ContentSpellingMagic(kEndOfStreamMagic, 180'000, 8), 1);
  std::uint64_t window = 0;
  for (std::uint64_t bit = 0; bit < 185; ++bit)
    window = ((window << 1) | ((static_cast<unsigned char>(with_end_magic[bit / 8]) >> (7 - bit % 8)) & 1)) &
             0xFFFFFFFFFFFFull;
  EXPECT_EQ(window, kEndOfStreamMagic);  // bits 137 to 184
}

// What a reply leaves that does not depend on how it was cut into chunks: a
// decoding box and the server text show the chunk they came from, so only the
// box's caption counts.
std::string Summary(const testing_support::DecoderOutcome& o) {
  std::string text = "accepted:";
  for (const bool a : o.accepted) text += a ? " yes" : " no";
  for (const auto& box : o.boxes)
    text += "\nbox [" + box.caption + "]" + (box.caption.starts_with("BZ_Error: ") ? std::string() : " " + box.text);
  text += "\nentry " + std::to_string(o.currentEntry) + ", open " + std::to_string(o.outputOpen) + ", result " +
          std::to_string(o.lastBzResult) + ", mismatch " + std::to_string(o.digestMismatch);
  // The server text is the refused chunk's: only whether there is one.
  if (o.lastBzResult == BZ_DATA_ERROR_MAGIC) text += o.lastServerText.empty() ? ", no server text" : ", server text";
  text += "\nfiles:";
  for (const auto& [name, bytes] : o.files) text += " " + name + " (" + std::to_string(bytes.size()) + ")";
  return text;
}

TEST(ParallelDecoderTest, EveryChunkingAndJobCountLeavesTheSame) {
  const std::size_t chunk_sizes[] = {1, 7, 100, 4'096, 16'384, 1 << 20};
  for (const Case& c : Cases()) {
    const Prepared prepared = Prepare(c.entries);
    DecoderRun run{prepared.list, c.transfers(prepared)};
    std::size_t longest = 0;
    for (const auto& reply : run.transfers) longest = std::max(longest, reply.size());
    run.chunkSize = std::max<std::size_t>(longest, 1);
    const auto whole = testing_support::RunDecoder(run, 1);
    // Every completed file holds the content its stream was made from.
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
      const auto file = whole.files.find(c.entries[i].path);
      if (file != whole.files.end()) {
        EXPECT_TRUE(file->second == c.entries[i].content) << c.name << ": " << file->first;
      }
    }
    for (const std::size_t chunk_size : chunk_sizes) {
      // Each chunk repaints the bars: tiny chunks only for the smaller replies.
      if (longest / chunk_size > 2'500) continue;
      for (const unsigned jobs : {1u, kThreads}) {
        SCOPED_TRACE(std::string(c.name) + ", chunks of " + std::to_string(chunk_size) + ", jobs " +
                     std::to_string(jobs));
        run.chunkSize = chunk_size;
        const auto outcome = testing_support::RunDecoder(run, jobs);
        EXPECT_EQ(Summary(outcome), Summary(whole));
        for (const auto& [name, bytes] : whole.files) {
          const auto other = outcome.files.find(name);
          EXPECT_TRUE(other != outcome.files.end() && other->second == bytes) << name;
        }
      }
    }
  }
}

// A stream that decodes to far more than it weighs: each block of a few dozen
// bytes gives 5 MB of zeros. With many decoder threads every block of the reply
// would be in flight at once; the decoder keeps the decoded bytes it holds within
// its bound, and still writes the whole file.
TEST(ParallelDecoderTest, HighlyCompressibleStreamKeepsDecodedBytesBounded) {
  constexpr unsigned kManyThreads = 16;
  const std::size_t blocks = 24;  // fewer than the threads' block limit: all would be queued
  const std::string content(blocks * MaxBlockOutput(1), '\0');
  const Prepared prepared = Prepare({{"zeros.dat", content, 1}});
  ASSERT_GT(BlockMagicPositions(prepared.streams.at(0)).size(), blocks - 1);
  DecoderRun run{prepared.list, WholeReply(prepared)};
  run.chunkSize = 1 << 20;

  const auto outcome = testing_support::RunDecoder(run, kManyThreads);

  EXPECT_TRUE(outcome.StageComplete());
  EXPECT_TRUE(outcome.boxes.empty());
  ASSERT_EQ(outcome.files.count("zeros.dat"), 1u);
  EXPECT_TRUE(outcome.files.at("zeros.dat") == content);
  EXPECT_GT(outcome.peakDecodedHeld, 0u);
  EXPECT_LE(outcome.peakDecodedHeld, kDecodedBytesInFlight);
}

// A reply that is a valid bzip2 start (stream header, block magic, CRC) and then
// megabytes without another magic: no block can be that long, so with any job
// count it is refused as corrupt data after at most one block's worth of bytes,
// whatever follows: the pipeline never holds every byte of such a reply as one block
// candidate.
TEST(ParallelDecoderTest, AReplyWithoutBlockMagicsIsRefusedWithinOneBlock) {
  const std::string start = std::string("BZh9") + "\x31\x41\x59\x26\x53\x59" + "\x12\x34\x56\x78";
  ASSERT_EQ(start.size(), 14u);
  const std::string reply = start + std::string(16u << 20, '\0');
  DecoderRun run;
  run.list = {File(false, false, "big.dat", testing_support::Md5Hex("whatever"), 12'600'000, 0), File()};
  run.transfers = {reply};
  run.chunkSize = 65'536;
  // The longest block of level 9, the next chunk that may be on its way, and the
  // chunks a writer thread holds.
  const std::uint64_t bound = MaxBlockBits(9) / 8 + 2 * run.chunkSize + kReceivedBytesQueued;
  for (const unsigned threads : {1u, kThreads}) {
    SCOPED_TRACE(threads);
    const auto outcome = testing_support::RunDecoder(run, threads);
    EXPECT_EQ(outcome.accepted, std::vector<bool>{false});
    ASSERT_EQ(outcome.boxes.size(), 1u);
    EXPECT_EQ(outcome.boxes[0].caption, "BZ_Error: " + std::to_string(BZ_DATA_ERROR));
    EXPECT_LE(static_cast<std::uint64_t>(outcome.received), bound);
    EXPECT_TRUE(outcome.files.empty());
  }
}

}  // namespace
