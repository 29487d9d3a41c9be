#pragma once
// The parallel path's own decoder of one bzip2 block: Huffman decoding through
// lookup tables, the move-to-front and RUNA/RUNB steps, the inverse
// Burrows-Wheeler transform, the undoing of bzip2's first run-length step and
// the block CRC. It accepts exactly the blocks libbz2 accepts and gives the same
// bytes; the one kind of block it leaves to libbz2 is the randomised one (old
// bzip2 versions wrote it; current ones never do).
//
// Any thread; no shared state (each thread keeps its own scratch memory, reused
// from block to block). Throws only std::bad_alloc.

#include <cstddef>
#include <cstdint>
#include <string>

#include "Units/DownloaderThread/ParallelDecoder/BitBuffer.h"

enum class BlockDecoding {
  Decoded,     // whole, CRC checked, no bit left over; the output holds the bytes
  Refused,     // libbz2 refuses it too; the output is unspecified
  Randomised,  // the randomised bit is set: decode it with libbz2
};

// Decodes `block` (from its block magic to where the next magic begins) for the
// stream header's block size digit `level` (1..9), into `output`.
BlockDecoding DecodeBzip2Block(const BitBuffer& block, int level, std::string& output);

// bzip2's CRC (CRC-32, most significant bit first) of `size` bytes, continuing
// from `crc` (start with 0).
std::uint32_t Bzip2Crc(std::uint32_t crc, const std::uint8_t* data, std::size_t size);
