// The block decoder's threads on Windows: each keeps working memory for the
// blocks it decodes, and gives it back when it ends. Pool after pool of threads
// must end without harming the process's heaps (a thread's end that freed its
// memory twice or through a stale pointer crashed the launcher at exit).
#include <windows.h>

#include <bzlib.h>
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "Units/DownloaderThread/ParallelDecoder/DecoderPool.h"

namespace {

// The one block of `text` compressed at level 1: from its block magic to the
// end-of-stream magic.
BitBuffer OnlyBlock(const std::string& text) {
  std::vector<char> compressed(text.size() + text.size() / 100 + 600);
  unsigned size = static_cast<unsigned>(compressed.size());
  if (BZ2_bzBuffToBuffCompress(compressed.data(), &size, const_cast<char*>(text.data()),
                               static_cast<unsigned>(text.size()), 1, 0, 0) != BZ_OK) {
    ADD_FAILURE() << "libbz2 did not compress the text";
    return {};
  }
  BitBuffer stream;
  stream.Append(reinterpret_cast<const std::uint8_t*>(compressed.data()), 0, std::uint64_t{size} * 8);
  // The stream ends with the end-of-stream magic (48 bits), the stream's CRC (32)
  // and up to 7 bits of padding; its header ("BZh1") is 32 bits.
  constexpr std::uint64_t kHeaderBits = 32;
  for (std::uint64_t padding = 0; padding < 8; ++padding) {
    const std::uint64_t end = stream.Bits() - padding - 32 - 48;
    if (stream.Read(end, 24) == (kEndOfStreamMagic >> 24) && stream.Read(end + 24, 24) == (kEndOfStreamMagic & 0xFFFFFF)) {
      BitBuffer block;
      block.Append(stream.Bytes().data(), kHeaderBits, end - kHeaderBits);
      return block;
    }
  }
  ADD_FAILURE() << "no end-of-stream magic at the stream's end";
  return {};
}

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
  const auto block = std::make_shared<const BitBuffer>(OnlyBlock(text));
  ASSERT_FALSE(HasFailure());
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
