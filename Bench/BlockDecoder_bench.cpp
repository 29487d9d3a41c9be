// One bzip2 block decoded on one core: the parallel path's own decoder against
// libbz2 on the same blocks (level 9, about 900 kB each), for the contents of the
// benchmark games (base64 of pseudo-random bytes) and for compressible text.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "Tests/support/Bzip2Blocks.h"
#include "Tests/support/Bzip2Data.h"
#include "Engine/Decode/BlockDecoder.h"

namespace {

std::string Base64OfRandom(std::size_t size) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::mt19937 random(7);
  std::string text(size, '\0');
  for (char& c : text) c = kDigits[random() % 64];
  return text;
}

const std::vector<testing_support::LeveledBlock>& Blocks(int content) {
  static const auto base64 = testing_support::SplitIntoBlocks(testing_support::Bzip2Compress(Base64OfRandom(3'600'000)));
  static const auto text =
      testing_support::SplitIntoBlocks(testing_support::Bzip2Compress(testing_support::VariedContent(3'600'000, 1)));
  return content == 0 ? base64 : text;
}

template <DecodedBlock (*Decode)(const BitBuffer&, int)>
void BM_DecodeBlock(benchmark::State& state) {
  const auto& blocks = Blocks(static_cast<int>(state.range(0)));
  std::int64_t bytes = 0;
  for (auto _ : state) {
    for (const auto& block : blocks) {
      const DecodedBlock decoded = Decode(block.bits, block.level);
      if (!decoded.valid) {
        state.SkipWithError("a block did not decode");
        return;
      }
      bytes += static_cast<std::int64_t>(decoded.output.size());
    }
  }
  state.SetBytesProcessed(bytes);
}

}  // namespace

// Argument: 0 base64 of random bytes, 1 text.
BENCHMARK_TEMPLATE(BM_DecodeBlock, DecodeBlock)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_DecodeBlock, DecodeBlockWithLibbz2)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
