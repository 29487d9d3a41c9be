// Runs the parallel path's own block decoder and libbz2 over the same block and
// aborts where they differ: on validity, or on the bytes of a valid block.
//
// Input: a level byte (1 + value % 9), a flags byte, then the block's bits after
// its magic, which the target puts in front. Flags: bit 0 rewrites the block's CRC
// to the CRC of what the own decoder gave (so that mutated blocks also decode
// whole and their bytes get compared, not only their refusals); bits 1-3 drop
// that many bits from the end, so blocks need not end on a byte.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Engine/Decode/BlockDecoder.h"
#include "Engine/Decode/Bzip2Block.h"

namespace {

BitBuffer WithCrc(const BitBuffer& block, std::uint32_t crc) {
  BitBuffer rewritten;
  rewritten.Append(block.Bytes().data(), 0, 48);
  rewritten.AppendValue(crc, 32);
  rewritten.Append(block.Bytes().data(), 80, block.Bits() - 80);
  return rewritten;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int level = 1 + data[0] % 9;
  const unsigned flags = data[1];
  BitBuffer block;
  block.AppendValue(static_cast<std::uint32_t>(kBlockMagic >> 24), 24);
  block.AppendValue(static_cast<std::uint32_t>(kBlockMagic & 0xFFFFFF), 24);
  const std::uint64_t bits = (size - 2) * 8ull;
  const unsigned drop = (flags >> 1) & 7;
  if (bits < drop) return 0;
  block.Append(data + 2, 0, bits - drop);
  // One scratch for every input, as a decoding thread keeps one for every block.
  static Bzip2Scratch scratch;
  if ((flags & 1) && block.Bits() >= 80) {
    std::string output;
    DecodeBzip2Block(block, level, output, scratch);
    block = WithCrc(block, Bzip2Crc(0, reinterpret_cast<const std::uint8_t*>(output.data()), output.size()));
  }
  const DecodedBlock ours = DecodeBlock(block, level, scratch);
  const DecodedBlock reference = DecodeBlockWithLibbz2(block, level);
  if (ours.valid != reference.valid) {
    std::fprintf(stderr, "validity differs: own %d, libbz2 %d (level %d, %llu bits)\n", ours.valid, reference.valid,
                 level, static_cast<unsigned long long>(block.Bits()));
    std::abort();
  }
  if (ours.valid && (ours.output != reference.output || ours.crc != reference.crc)) {
    std::fprintf(stderr, "outputs differ: own %zu bytes, libbz2 %zu bytes\n", ours.output.size(),
                 reference.output.size());
    std::abort();
  }
  return 0;
}
