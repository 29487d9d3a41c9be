// The parallel path's own block decoder against libbz2: on blocks of real streams,
// on corrupted ones, and on blocks written field by field with what libbz2's
// compressor never writes. Both must accept the same blocks and give the same
// bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "Tests/support/Bzip2Blocks.h"
#include "Tests/support/Bzip2Data.h"
#include "Tests/support/DownloadStreamRun.h"
#include "Engine/Decode/BlockDecoder.h"
#include "Engine/Decode/Bzip2Block.h"

namespace {

using testing_support::BlockFields;
using testing_support::CompressAtLevel;
using testing_support::SplitIntoBlocks;
using testing_support::WriteBlock;

// Decodes with both; returns whether the block was valid. Failures name `what`.
// Our decoder works in one scratch for every block, as a decoding thread does, so
// what one block leaves there must not change the next one's result.
bool ExpectSameDecoding(const BitBuffer& block, int level, const std::string& what) {
  static Bzip2Scratch scratch;
  const DecodedBlock ours = DecodeBlock(block, level, scratch);
  const DecodedBlock reference = DecodeBlockWithLibbz2(block, level);
  EXPECT_EQ(ours.valid, reference.valid) << what;
  if (ours.valid && reference.valid) {
    EXPECT_EQ(ours.crc, reference.crc) << what;
    EXPECT_TRUE(ours.output == reference.output) << what << ": outputs of " << ours.output.size() << " and "
                                                 << reference.output.size() << " bytes differ";
  }
  return reference.valid;
}

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

std::string AllByteValues(std::size_t repeats) {
  std::string bytes;
  for (std::size_t r = 0; r < repeats; ++r)
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(r % 2 ? 255 - b : b);
  return bytes;
}

// Runs around the lengths where bzip2's run-length step changes: 3, 4, 5, 255+4,
// 255+5 and longer.
std::string Runs() {
  std::string bytes;
  for (const std::size_t length : {1, 2, 3, 4, 5, 6, 8, 258, 259, 260, 261, 518, 519, 1'000, 70'000})
    bytes += std::string(length, static_cast<char>('a' + length % 26)) + "|";
  return bytes;
}

BitBuffer Prefix(const BitBuffer& block, std::uint64_t bits) {
  BitBuffer cut;
  cut.Append(block.Bytes().data(), 0, bits);
  return cut;
}

BitBuffer Flipped(const BitBuffer& block, std::uint64_t bit) {
  BitBuffer flipped;
  flipped.Append(block.Bytes().data(), 0, bit);
  flipped.AppendValue(block.Read(bit, 1) ^ 1u, 1);
  flipped.Append(block.Bytes().data(), bit + 1, block.Bits() - bit - 1);
  return flipped;
}

TEST(Bzip2BlockTest, DecodesTheBlocksOfRealStreamsAsLibbz2Does) {
  const struct {
    const char* name;
    std::string content;
    std::vector<int> levels;
  } cases[] = {
      {"one byte", "x", {1, 9}},
      {"two bytes", "ab", {1, 9}},
      {"four equal bytes", "zzzz", {1, 9}},
      {"runs of one byte", Runs(), {1, 9}},
      {"all byte values", AllByteValues(40), {1, 9}},
      {"random bytes over several blocks", RandomBytes(250'000, 1), {1, 9}},
      {"text over several blocks", testing_support::VariedContent(330'000, 3), {1, 5, 9}},
      // One byte: the largest output a block can give at block size 1, and a second block.
      {"largest output", std::string(MaxBlockOutput(1) + 1'000, 'q'), {1}},
      {"one byte at block size 9", std::string(3'000'000, 'q'), {9}},
  };
  for (const auto& c : cases) {
    for (const int level : c.levels) {
      const std::string what = std::string(c.name) + " at level " + std::to_string(level);
      std::string decoded;
      for (const auto& block : SplitIntoBlocks(CompressAtLevel(c.content, level))) {
        EXPECT_TRUE(ExpectSameDecoding(block.bits, block.level, what)) << what;
        decoded += DecodeBlock(block.bits, block.level).output;
      }
      EXPECT_TRUE(decoded == c.content) << what;
    }
  }
}

TEST(Bzip2BlockTest, AgreesWithLibbz2OnCorruptedBlocks) {
  // Blocks whose header fields, tables and symbols all get hit: every bit of the
  // first 1500 (block header, byte map, selectors, code lengths), then bits
  // spread over the rest; cuts at many points; bits after the end.
  const struct {
    const char* name;
    std::string content;
    int level;
  } cases[] = {
      {"text", testing_support::VariedContent(12'000, 5), 1},
      {"random bytes", RandomBytes(3'000, 2), 1},
      {"runs", Runs().substr(0, 4'000), 2},
      {"all byte values", AllByteValues(3), 9},
  };
  for (const auto& c : cases) {
    const auto blocks = SplitIntoBlocks(CompressAtLevel(c.content, c.level));
    ASSERT_EQ(blocks.size(), 1u) << c.name;
    const BitBuffer& block = blocks[0].bits;
    const std::uint64_t bits = block.Bits();
    const std::uint64_t stride = std::max<std::uint64_t>(1, bits / 300);
    for (std::uint64_t bit = 0; bit < bits; bit += bit < 1'500 ? 1 : stride)
      ExpectSameDecoding(Flipped(block, bit), c.level, std::string(c.name) + ": bit " + std::to_string(bit) + " flipped");
    for (std::uint64_t cut = 0; cut < bits; cut += cut + 64 >= bits ? 1 : stride)
      EXPECT_FALSE(ExpectSameDecoding(Prefix(block, cut), c.level, std::string(c.name) + ": cut to " +
                                                                       std::to_string(cut) + " bits"));
    for (const std::uint32_t fill : {0u, 1u}) {
      for (unsigned extra = 1; extra <= 16; ++extra) {
        BitBuffer longer = block;
        for (unsigned i = 0; i < extra; ++i) longer.AppendValue(fill, 1);
        EXPECT_FALSE(ExpectSameDecoding(longer, c.level, std::string(c.name) + ": " + std::to_string(extra) +
                                                              " more bits of " + std::to_string(fill)));
      }
    }
    // Another level: a larger one accepts, a smaller one may not hold the block.
    for (int level = 1; level <= 9; ++level)
      ExpectSameDecoding(block, level, std::string(c.name) + " read at level " + std::to_string(level));
  }
}

TEST(Bzip2BlockTest, AcceptsAndRefusesWrittenBlocksAsLibbz2Does) {
  const std::string text = "bzip2 blocks written field by field, abcdefgh";
  const int textAlphabet = [&] {
    bool seen[256] = {};
    int count = 0;
    for (const char c : text) count += seen[static_cast<unsigned char>(c)] ? 0 : (seen[static_cast<unsigned char>(c)] = true);
    return count + 2;
  }();
  auto lengths = [&](int tables, int first, int rest) {
    std::vector<int> table(static_cast<std::size_t>(textAlphabet), rest);
    table[0] = first;
    return std::vector<std::vector<int>>(static_cast<std::size_t>(tables), table);
  };
  const struct {
    const char* name;
    BlockFields fields;
    int level;
    bool valid;
  } cases[] = {
      {"a short text", {.bytes = text}, 1, true},
      {"one byte", {.bytes = "x"}, 1, true},
      {"four equal bytes and a count", {.bytes = "abbbb\x03z"}, 1, true},
      {"four equal bytes and a count at the end", {.bytes = "xxxx\xff"}, 1, true},
      {"four equal bytes and a count of 0", {.bytes = std::string("xxxx\0xxxx\1", 10)}, 1, true},
      {"four equal bytes ending the block without a count", {.bytes = "abcxxxx"}, 1, false},
      {"six tables, the last used", {.bytes = text, .tables = 6, .selectorTable = 5}, 1, true},
      {"incomplete codes (all 10 bits)", {.bytes = text, .lengths = lengths(2, 10, 10)}, 1, true},
      {"codes of the longest length", {.bytes = text, .lengths = lengths(2, 20, 20)}, 1, true},
      {"oversubscribed codes (all 1 bit)", {.bytes = text, .lengths = lengths(2, 1, 1)}, 1, false},
      // RUNA 1 bit, RUNB 3, the other two 2: RUNB can never be read, and "abab" needs no RUNB.
      {"oversubscribed codes with the unreachable symbol unused",
       {.bytes = "abab", .lengths = {{1, 3, 2, 2}, {1, 3, 2, 2}}}, 1, true},
      {"a code length of 0", {.bytes = text, .lengths = lengths(2, 0, 6)}, 1, false},
      {"a code length of 21", {.bytes = text, .lengths = lengths(2, 21, 6)}, 1, false},
      {"one table", {.bytes = text, .tables = 1}, 1, false},
      {"seven tables", {.bytes = text, .tables = 7}, 1, false},
      {"no selectors", {.bytes = text, .selectorCount = 0u}, 1, false},
      {"fewer selectors than groups", {.bytes = std::string(200, 'a') + text + RandomBytes(200, 4),
                                       .selectorCount = 2u}, 1, false},
      {"a selector naming a missing table", {.bytes = text, .tables = 3, .selectorTable = 3}, 1, false},
      {"selectors up to the kept ones", {.bytes = text, .extraSelectors = 18'001}, 1, true},
      {"selectors beyond the kept ones", {.bytes = text, .extraSelectors = 18'100}, 1, true},
      {"the most selectors", {.bytes = text, .extraSelectors = 32'766}, 1, true},
      {"an origin at the block's size", {.bytes = text, .origin = static_cast<std::uint32_t>(text.size())}, 1, false},
      {"an origin beyond any block", {.bytes = text, .origin = 0xFFFFFFu}, 1, false},
      {"a wrong CRC", {.bytes = text, .crc = 0x12345678u}, 1, false},
      // Randomised blocks have bytes of chosen positions flipped, the first at 619:
      // a short one decodes as it is, a longer one not.
      {"the randomised bit on a short block", {.bytes = text, .randomised = true}, 1, true},
      {"the randomised bit on a longer block", {.bytes = RandomBytes(2'000, 5), .randomised = true}, 1, false},
      {"a bit after the end", {.bytes = text, .trailingBits = {false}}, 1, false},
      {"no byte in use", {.bytes = ""}, 1, false},
      {"a run filling the block", {.bytes = std::string(100'000, 'r')}, 1, true},
      {"a run overflowing the block", {.bytes = std::string(100'001, 'r')}, 1, false},
      {"a run overflowing block size 1 read at 2", {.bytes = std::string(100'001, 'r')}, 2, true},
      {"symbols overflowing the block", {.bytes = [] {
                                           std::string s;
                                           for (int i = 0; i < 100'001; ++i) s += static_cast<char>('a' + i % 7);
                                           return s;
                                         }()},
       1, false},
  };
  for (const auto& c : cases) {
    const BitBuffer block = WriteBlock(c.fields);
    EXPECT_EQ(ExpectSameDecoding(block, c.level, c.name), c.valid) << c.name;
    if (c.valid) {
      EXPECT_TRUE(DecodeBlock(block, c.level).output == testing_support::ExpandRuns(c.fields.bytes)) << c.name;
    }
  }
}

TEST(Bzip2BlockTest, FollowsLinksInSeveralCyclesAsLibbz2Does) {
  // The transform's output of a corrupted block: distinct bytes in a shuffled
  // order, whose links mostly form several cycles; libbz2 goes round the origin's
  // cycle until it has the block's length (a short cycle repeats its bytes, which
  // may make runs, or four equal bytes at the end that both refuse).
  std::mt19937 random(11);
  for (std::size_t length = 1; length <= 40; ++length) {
    for (int shuffle = 0; shuffle < 8; ++shuffle) {
      std::string last;
      for (std::size_t i = 0; i < length; ++i) last += static_cast<char>('A' + i);
      std::shuffle(last.begin(), last.end(), random);
      const auto origin = static_cast<std::uint32_t>(random() % length);
      const std::string what = "links of " + last + " from " + std::to_string(origin);
      const BitBuffer block = WriteBlock({.lastColumn = last, .origin = origin});
      if (ExpectSameDecoding(block, 1, what)) {
        EXPECT_TRUE(DecodeBlock(block, 1).output ==
                    testing_support::ExpandRuns(testing_support::FollowLinks(last, origin)))
            << what;
      }
    }
  }
}

TEST(Bzip2BlockTest, CrcMatchesTheBytewiseDefinition) {
  // Lengths around the 8-byte steps, continued from a CRC so far.
  const std::string data = RandomBytes(100, 9);
  for (std::size_t length = 0; length <= data.size(); ++length) {
    std::uint32_t bytewise = ~0u;
    for (std::size_t i = 0; i < length; ++i) {
      bytewise ^= static_cast<std::uint32_t>(static_cast<unsigned char>(data[i])) << 24;
      for (int k = 0; k < 8; ++k) bytewise = (bytewise & 0x80000000u) ? (bytewise << 1) ^ 0x04C11DB7u : bytewise << 1;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
    EXPECT_EQ(Bzip2Crc(0, bytes, length), ~bytewise) << length;
    EXPECT_EQ(Bzip2Crc(Bzip2Crc(0, bytes, length / 3), bytes + length / 3, length - length / 3), ~bytewise) << length;
  }
}

}  // namespace
