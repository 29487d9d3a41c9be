#pragma once
// Decodes one bzip2 block on its own, with the parallel path's own block decoder
// (Bzip2Block.h). libbz2 decodes the blocks that decoder leaves to it
// (randomised ones), and stays reachable as the reference the tests compare with:
// there the block's bits are wrapped into a one-block stream (the stream header
// of the block's stream, the block, the end-of-stream magic, the block's CRC as
// the stream CRC), as bzip2's recovery tool does, and libbz2 checks the block CRC
// while decoding.
//
// Any thread; no shared state (a thread that decodes many blocks passes its own
// scratch memory).

#include <cstdint>
#include <string>

#include "Engine/Decode/BitBuffer.h"
#include "Engine/Decode/Bzip2Block.h"

// bzip2's 48-bit block and end-of-stream magics.
inline constexpr std::uint64_t kBlockMagic = 0x314159265359ull;
inline constexpr std::uint64_t kEndOfStreamMagic = 0x177245385090ull;

struct DecodedBlock {
  bool valid = false;         // decoded whole, CRC checked, no bit left over
  std::uint32_t crc = 0;      // the block's CRC as stored in its header
  std::string output{};         // the decoded bytes (empty unless valid)
};

// `block` starts with the block magic and ends where the next magic (block or
// end of stream) begins; `level` is the stream header's block size digit (1..9).
// An invalid result is how a false magic inside compressed data shows itself:
// the candidate is then cut too short or starts inside another block.
DecodedBlock DecodeBlock(const BitBuffer& block, int level, Bzip2Scratch& scratch);
// The same with scratch memory of its own, for a block decoded alone.
DecodedBlock DecodeBlock(const BitBuffer& block, int level);

// The same through libbz2 alone; the same contract and results.
DecodedBlock DecodeBlockWithLibbz2(const BitBuffer& block, int level);

// The longest block, in bits, that libbz2 accepts for `level`: a chain of
// candidates joined beyond it cannot be one block.
std::uint64_t MaxBlockBits(int level);

// The most decoded bytes a block of `level` can give: level x 100 000 bytes after
// bzip2's run-length step, each 5 of them (4 equal bytes and a count byte)
// standing for up to 259. bzip2 writes counts up to 251, but libbz2 (and this
// decoder) take any count byte, up to 255, so a crafted block gives 259.
inline constexpr std::uint64_t MaxBlockOutput(int level) { return static_cast<std::uint64_t>(level) * 100'000 / 5 * 259; }
