#pragma once
// bzip2 blocks for the block decoder's tests: the blocks of a real stream (cut by
// the block splitter), and blocks written field by field, so that a test can set
// what libbz2's compressor never writes (incomplete or oversubscribed codes,
// selectors beyond the kept ones, runs at the block's end, wrong counts).

#include <bzlib.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Decode/BitBuffer.h"

namespace testing_support {

// One bzip2 stream of `data` with block size `level` (1 to 9: blocks of at most
// level x 100 000 bytes before bzip2's run-length step).
inline std::string CompressAtLevel(std::string_view data, int level) {
  std::string output(data.size() + data.size() / 100 + 601, '\0');
  auto length = static_cast<unsigned>(output.size());
  if (BZ2_bzBuffToBuffCompress(output.data(), &length, const_cast<char*>(data.data()),
                               static_cast<unsigned>(data.size()), level, 0, 0) != BZ_OK)
    throw std::runtime_error("BZ2_bzBuffToBuffCompress failed");
  output.resize(length);
  return output;
}

struct LeveledBlock {
  BitBuffer bits;
  int level = 0;
};

// The block candidates of a chain of bzip2 streams, in order.
std::vector<LeveledBlock> SplitIntoBlocks(std::string_view streams);

// The fields of one block. `bytes` are the block's bytes as the decoder sees them
// before undoing the run-length step (four equal bytes and a count).
struct BlockFields {
  std::string bytes{};
  // The transform's output written as it is instead of that of `bytes` (then
  // `origin` is needed): links that need not form one cycle, as in a corrupted
  // block. The CRC is that of what libbz2 makes of it (FollowLinks).
  std::optional<std::string> lastColumn{};
  int tables = 2;
  // Code lengths per table (alphabet size each, values written as they are, even
  // outside 1..20); empty: every symbol gets the shortest equal length.
  std::vector<std::vector<int>> lengths{};
  int selectorTable = 0;                   // the table every group uses
  int extraSelectors = 0;                  // selectors written after those needed
  std::optional<std::uint32_t> selectorCount{};  // written instead of the true count
  std::optional<std::uint32_t> origin{};         // written instead of the true one
  std::optional<std::uint32_t> crc{};            // instead of the CRC of the expanded bytes
  bool randomised = false;
  std::vector<bool> trailingBits{};  // after the end-of-block symbol
};

// The block, from its magic on.
BitBuffer WriteBlock(const BlockFields& fields);

// The bytes libbz2's inverse transform gives for the transform's output `last`
// and the origin `origin`: from the origin, `last.size()` steps along the links
// to the following entry, round and round where they form a shorter cycle.
std::string FollowLinks(std::string_view last, std::uint32_t origin);

// `bytes` with the run-length step undone (a count after four equal bytes).
std::string ExpandRuns(std::string_view bytes);

}  // namespace testing_support
