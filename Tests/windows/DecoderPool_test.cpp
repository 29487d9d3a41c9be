// The block decoder's threads on Windows: each keeps working memory for the
// blocks it decodes, and gives it back when it ends. Pool after pool of threads
// must end without harming the process's heaps (a thread's end that freed its
// memory twice or through a stale pointer crashed the launcher at exit).
#include <windows.h>

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "Tests/support/Bzip2Blocks.h"
#include "Engine/Decode/DecoderPool.h"

namespace {

// Whether every heap of the process is consistent.
bool HeapsAreSound() {
  HANDLE heaps[256];
  const DWORD count = GetProcessHeaps(256, heaps);
  for (DWORD i = 0; i < count && i < 256; ++i) {
    if (!HeapValidate(heaps[i], 0, nullptr)) return false;
  }
  return count > 0;
}

TEST(DecoderPoolTest, ThreadsThatDecodedBlocksEndCleanlyPoolAfterPool) {
  std::string text;
  for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i * 7919 % 1000) + " of the sample text\n";
  const auto blocks = testing_support::SplitIntoBlocks(testing_support::CompressAtLevel(text, 1));
  ASSERT_EQ(blocks.size(), 1u);
  const auto block = std::make_shared<const BitBuffer>(blocks[0].bits);
  for (int round = 0; round < 200; ++round) {
    DecoderPool pool(4);
    std::vector<std::future<DecodedBlock>> results;
    for (int i = 0; i < 8; ++i) results.push_back(pool.Decode(block, 1));
    for (auto& result : results) {
      const DecodedBlock decoded = result.get();
      ASSERT_TRUE(decoded.valid) << "round " << round;
      ASSERT_EQ(decoded.output, text) << "round " << round;
    }
  }  // each pool's threads end here
  EXPECT_TRUE(HeapsAreSound());
}

}  // namespace
