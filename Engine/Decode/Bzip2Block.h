#pragma once
// The parallel path's own decoder of one bzip2 block: Huffman decoding through
// lookup tables, the move-to-front and RUNA/RUNB steps, the inverse
// Burrows-Wheeler transform, the undoing of bzip2's first run-length step and
// the block CRC. It accepts exactly the blocks libbz2 accepts and gives the same
// bytes; the one kind of block it leaves to libbz2 is the randomised one (old
// bzip2 versions wrote it; current ones never do).
//
// Any thread; no shared state: each decoding thread owns a Bzip2Scratch and
// passes it to every block it decodes. Throws only std::bad_alloc.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Engine/Decode/BitBuffer.h"

enum class BlockDecoding {
  Decoded,     // whole, CRC checked, no bit left over; the output holds the bytes
  Refused,     // libbz2 refuses it too; the output is unspecified
  Randomised,  // the randomised bit is set: decode it with libbz2
};

// The working memory of one decoding thread: about 9 MB for level-9 blocks, taken
// with the first blocks and reused for the next ones. Owned by the thread that
// decodes (a local of its loop, so it goes when the loop ends); never used by
// two threads at once.
class Bzip2Scratch {
 public:
  struct Buffers;  // the decoder's own
  Bzip2Scratch();
  ~Bzip2Scratch();
  Bzip2Scratch(const Bzip2Scratch&) = delete;
  Bzip2Scratch& operator=(const Bzip2Scratch&) = delete;

  Buffers& Get() { return *buffers_; }

 private:
  std::unique_ptr<Buffers> buffers_;
};

// Decodes `block` (from its block magic to where the next magic begins) for the
// stream header's block size digit `level` (1..9), into `output`, working in
// `scratch`.
BlockDecoding DecodeBzip2Block(const BitBuffer& block, int level, std::string& output, Bzip2Scratch& scratch);

// bzip2's CRC (CRC-32, most significant bit first) of `size` bytes, continuing
// from `crc` (start with 0).
std::uint32_t Bzip2Crc(std::uint32_t crc, const std::uint8_t* data, std::size_t size);
