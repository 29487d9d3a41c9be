/*
 * Produces bzip2 blocks for decoder tests in two ways: cutting real streams apart with the block
 * splitter, or encoding a block field by field. The encoder runs the stages in order: sorted
 * rotations, last column, move-to-front with zero runs, canonical codes, then the bit layout.
 * Fields the caller sets replace the computed values only where they are written, so a block can
 * contradict itself on purpose. The two inverse helpers supply the expanded bytes whose CRC goes
 * into the block.
 */
#include "Tests/support/Bzip2Blocks.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

#include "Engine/Decode/BlockSplitter.h"
#include "Engine/Decode/Bzip2Block.h"

namespace testing_support {

namespace {

class CollectingSink : public BlockSplitter::Sink {
 public:
  explicit CollectingSink(BlockSplitter& splitter) : splitter_(splitter) {}
  bool BlockFound(BitBuffer block, int level) override {
    blocks.push_back({std::move(block), level});
    return true;
  }
  // Asks the splitter for a further stream each time one ends, so that one Feed call can run
  // through a whole chain.
  bool StreamEnded(std::uint32_t, std::uint64_t) override {
    splitter_.ExpectAnotherStream(true);
    return true;
  }
  std::vector<LeveledBlock> blocks;

 private:
  // The splitter must outlive the sink, so it is declared first in SplitIntoBlocks.
  BlockSplitter& splitter_;
};

// The sorted rotations of `bytes` (prefix doubling on cyclic ranks).
std::vector<std::uint32_t> SortedRotations(std::string_view bytes) {
  // `bytes` must not be empty: order[0] and the modulo by n both need at least one rotation.
  const std::size_t n = bytes.size();
  std::vector<std::uint32_t> order(n), rank(n), next(n);
  std::iota(order.begin(), order.end(), 0u);
  for (std::size_t i = 0; i < n; ++i) rank[i] = static_cast<unsigned char>(bytes[i]);
  for (std::size_t k = 1;; k *= 2) {
    // With ranks that order the first k bytes, this pair orders the first 2k, wrapping past the
    // end.
    auto key = [&](std::uint32_t i) { return std::pair(rank[i], rank[(i + k) % n]); };
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
    next[order[0]] = 0;
    for (std::size_t i = 1; i < n; ++i)
      next[order[i]] = next[order[i - 1]] + (key(order[i - 1]) < key(order[i]) ? 1 : 0);
    rank.swap(next);
    // Stops once every rank is distinct. Periodic input such as "abab" has equal rotations whose
    // ranks never separate, so k >= n ends the loop instead.
    if (rank[order[n - 1]] == n - 1 || k >= n) break;
  }
  return order;
}

}  // namespace

std::vector<LeveledBlock> SplitIntoBlocks(std::string_view streams) {
  BlockSplitter splitter;
  splitter.Restart(true);
  CollectingSink sink(splitter);
  if (splitter.Feed(reinterpret_cast<const std::uint8_t*>(streams.data()), streams.size(), sink) !=
      BlockSplitter::Stop::None)
    throw std::runtime_error("SplitIntoBlocks: not a chain of bzip2 streams");
  // A member of a local is not moved implicitly, so without std::move the blocks would be copied.
  return std::move(sink.blocks);
}

// The byte after four equal ones is a count, not data: "aaaa" followed by the byte 3 gives seven
// a's, and a count of 0 adds none. Four equal bytes at the very end stay as they are.
std::string ExpandRuns(std::string_view bytes) {
  std::string output;
  int run = 0;
  int last = -1;
  for (const char c : bytes) {
    const int byte = static_cast<unsigned char>(c);
    if (run == 4) {
      output.append(static_cast<std::size_t>(byte), static_cast<char>(last));
      run = 0;
      // No byte equals -1, so the byte after a count starts a new run even if it repeats the old
      // value.
      last = -1;
      continue;
    }
    run = byte == last ? run + 1 : 1;
    last = byte;
    output += c;
  }
  return output;
}

// A counting sort links each row of the sorted column to its place in `last`. For "ba" and origin
// 0 the links are {1, 0}, which reads "ab". An origin outside `last`, or an empty `last`, makes
// at() throw.
std::string FollowLinks(std::string_view last, std::uint32_t origin) {
  std::size_t start[257] = {};
  for (const char c : last) ++start[static_cast<unsigned char>(c) + 1];
  for (int b = 1; b <= 256; ++b) start[b] += start[b - 1];
  std::vector<std::uint32_t> following(last.size());
  for (std::size_t i = 0; i < last.size(); ++i) following[start[static_cast<unsigned char>(last[i])]++] = static_cast<std::uint32_t>(i);
  std::string bytes;
  for (std::uint32_t position = following.at(origin); bytes.size() < last.size(); position = following[position])
    bytes += last[position];
  return bytes;
}

BitBuffer WriteBlock(const BlockFields& fields) {
  const std::string_view bytes = fields.lastColumn ? std::string_view(*fields.lastColumn) : fields.bytes;
  const std::size_t n = bytes.size();

  // Transform: the last column and the row of the unrotated block.
  std::string last(n, '\0');
  std::uint32_t origin = 0;
  if (fields.lastColumn) {
    last = *fields.lastColumn;
  } else if (n > 0) {
    const std::vector<std::uint32_t> order = SortedRotations(bytes);
    for (std::size_t i = 0; i < n; ++i) {
      // The last column holds the byte just before each rotation's start; adding n keeps the index
      // from going below zero at rotation 0.
      last[i] = bytes[(order[i] + n - 1) % n];
      if (order[i] == 0) origin = static_cast<std::uint32_t>(i);
    }
  }

  // Bytes in use, move-to-front, runs of zeros as RUNA/RUNB.
  bool inUse[256] = {};
  for (const char c : bytes) inUse[static_cast<unsigned char>(c)] = true;
  std::vector<int> list;
  for (int b = 0; b < 256; ++b)
    if (inUse[b]) list.push_back(b);
  const int alphabet = static_cast<int>(list.size()) + 2;
  std::vector<int> symbols;
  std::uint32_t zeros = 0;
  // Writes the pending zero count in digits worth 1 or 2, lowest place first: 5 becomes symbols 0,
  // 1, as 1 + 2 * 2 = 5. It must run before any other symbol and once after the loop, or a run
  // would be lost.
  auto flush = [&] {
    for (; zeros > 0;) {
      if (zeros & 1) {
        symbols.push_back(0);
        zeros = (zeros - 1) / 2;
      } else {
        symbols.push_back(1);
        zeros = (zeros - 2) / 2;
      }
    }
  };
  for (const char c : last) {
    const auto at = std::find(list.begin(), list.end(), static_cast<unsigned char>(c));
    const int index = static_cast<int>(at - list.begin());
    std::rotate(list.begin(), at, at + 1);
    if (index == 0) {
      ++zeros;
      continue;
    }
    flush();
    // Indexes move up by one because symbols 0 and 1 are taken by the run digits; the end-of-block
    // symbol is the highest.
    symbols.push_back(index + 1);
  }
  flush();
  symbols.push_back(alphabet - 1);

  // Code lengths and canonical codes, assigned as libbz2 reads them.
  std::vector<std::vector<int>> lengths = fields.lengths;
  if (lengths.empty()) {
    int equal = 1;
    while ((1 << equal) < alphabet) ++equal;
    lengths.assign(static_cast<std::size_t>(fields.tables), std::vector<int>(static_cast<std::size_t>(alphabet), equal));
  }
  // A selector naming a missing table: the symbols are coded with the last one.
  const auto& used = lengths[std::min<std::size_t>(static_cast<std::size_t>(fields.selectorTable), lengths.size() - 1)];
  std::vector<std::uint32_t> codes(static_cast<std::size_t>(alphabet));
  {
    int minLength = 99, maxLength = 0;
    for (int l : used) minLength = std::min(minLength, l), maxLength = std::max(maxLength, l);
    // Codes count up within a length and double on the way to the next: lengths 1, 2, 2 give 0,
    // 10, 11 in binary.
    std::uint32_t code = 0;
    for (int l = minLength; l <= maxLength; ++l) {
      for (int s = 0; s < alphabet; ++s)
        if (used[static_cast<std::size_t>(s)] == l) codes[static_cast<std::size_t>(s)] = code++;
      code <<= 1;
    }
  }

  BitBuffer block;
  block.AppendValue(0x314159, 24);
  block.AppendValue(0x265359, 24);
  // With a given last column no origin was computed, so the links start from the caller's origin
  // or row 0.
  const std::string expanded =
      ExpandRuns(fields.lastColumn ? FollowLinks(last, fields.origin.value_or(0)) : std::string(bytes));
  block.AppendValue(fields.crc.value_or(Bzip2Crc(0, reinterpret_cast<const std::uint8_t*>(expanded.data()),
                                                 expanded.size())),
                    32);
  block.AppendValue(fields.randomised ? 1 : 0, 1);
  block.AppendValue(fields.origin.value_or(origin), 24);
  std::uint32_t ranges = 0;
  // The high bit stands for the lowest range: 'a' (97) is row 6, column 1, so it sets 0x0200 here
  // and 0x4000 in its row's map.
  for (int r = 0; r < 16; ++r)
    for (int i = 0; i < 16; ++i)
      if (inUse[r * 16 + i]) ranges |= 0x8000u >> r;
  block.AppendValue(ranges, 16);
  for (int r = 0; r < 16; ++r) {
    if (!(ranges & (0x8000u >> r))) continue;
    std::uint32_t bits = 0;
    for (int i = 0; i < 16; ++i)
      if (inUse[r * 16 + i]) bits |= 0x8000u >> i;
    block.AppendValue(bits, 16);
  }
  block.AppendValue(static_cast<std::uint32_t>(fields.tables), 3);
  // One selector serves 50 symbols, rounded up: 51 symbols need two.
  const std::size_t needed = (symbols.size() + 49) / 50;
  const std::size_t selectors = needed + static_cast<std::size_t>(fields.extraSelectors);
  block.AppendValue(fields.selectorCount.value_or(static_cast<std::uint32_t>(selectors)), 15);
  // Every group uses one table: its move-to-front value is its number once, then 0.
  for (std::size_t i = 0; i < selectors; ++i) {
    // The value is written in unary: table 2 gives 110 for the first group and a single 0 for each
    // later one.
    const int ones = i == 0 ? fields.selectorTable : 0;
    for (int k = 0; k < ones; ++k) block.AppendValue(1, 1);
    block.AppendValue(0, 1);
  }
  for (const auto& table : lengths) {
    int current = table.empty() ? 1 : table[0];
    block.AppendValue(static_cast<std::uint32_t>(current) & 31, 5);
    // Each length is coded as steps from the previous one: 2 raises it, 3 lowers it, and a zero
    // bit ends the symbol. Going from 4 to 6 writes 2, 2, 0.
    for (const int l : table) {
      for (; current < l; ++current) block.AppendValue(2, 2);
      for (; current > l; --current) block.AppendValue(3, 2);
      block.AppendValue(0, 1);
    }
  }
  for (const int s : symbols)
    block.AppendValue(codes[static_cast<std::size_t>(s)], static_cast<unsigned>(used[static_cast<std::size_t>(s)]));
  for (const bool bit : fields.trailingBits) block.AppendValue(bit ? 1 : 0, 1);
  return block;
}

}  // namespace testing_support
