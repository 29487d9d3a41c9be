// MD5's compression function written once for a plain 32-bit word and once for a
// vector of eight words (eight messages in lockstep).
#include "Engine/Check/Md5Lanes.h"

#include <cstring>

namespace {

using Word = std::uint32_t;
// Eight words; compilers lower it to the registers the target has (two SSE2
// registers on any x86-64).
using Vector = std::uint32_t __attribute__((vector_size(32)));
// AddBlocks copies arrays of kLanes words to and from Vectors with memcpy, so the two widths must
// agree; changing kLanes alone stops the build here.
static_assert(sizeof(Vector) / sizeof(Word) == Md5Lanes::kLanes);

constexpr Word kInitial[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};

// One of MD5's 64 steps; `Round` (0 to 3) picks the round's mixing function.
// Vectors stay in registers: nothing here takes or returns one by value.
template <int Round, class T>
inline __attribute__((always_inline)) void Step(T& a, const T& b, const T& c, const T& d, const T& w, Word k,
                                                int s) {
  // A chain of constexpr branches on the round number, so the 64 steps of a block run without a
  // test of the round.
  if constexpr (Round == 0) {
    // A bitwise choice without a branch: where b has a 1 the result is d ^ c ^ d, which is c's
    // bit, and where it has a 0 it is d's bit.
    a += d ^ (b & (c ^ d));
  } else if constexpr (Round == 1) {
    // The same choice with d as the selector: a 1 takes b's bit, a 0 takes c's.
    a += c ^ (d & (b ^ c));
  } else if constexpr (Round == 2) {
    a += b ^ c ^ d;
  } else {
    a += c ^ (b | ~d);
  }
  // For vectors the scalar k is added to each lane. Unsigned sums wrap modulo 2^32, as MD5
  // requires.
  a += w + k;
  // A left rotation by s. The amounts passed run from 4 to 23, so neither shift reaches 32, which
  // would be undefined.
  a = ((a << s) | (a >> (32 - s))) + b;
}

// One 64-byte block per lane; `w` holds its sixteen little-endian words.
template <class T>
inline __attribute__((always_inline)) void Compress(T& sa, T& sb, T& sc, T& sd, const T* w) {
  // The rounds work on copies because the state from before the block is needed again at the end.
  T a = sa, b = sb, c = sc, d = sd;
  // A step changes only its first argument. The names rotate from call to call instead of the
  // values moving, so each step uses the result just written as its b and the calls can't be
  // reordered.
  Step<0>(a, b, c, d, w[0], 0xd76aa478u, 7);
  Step<0>(d, a, b, c, w[1], 0xe8c7b756u, 12);
  Step<0>(c, d, a, b, w[2], 0x242070dbu, 17);
  Step<0>(b, c, d, a, w[3], 0xc1bdceeeu, 22);
  Step<0>(a, b, c, d, w[4], 0xf57c0fafu, 7);
  Step<0>(d, a, b, c, w[5], 0x4787c62au, 12);
  Step<0>(c, d, a, b, w[6], 0xa8304613u, 17);
  Step<0>(b, c, d, a, w[7], 0xfd469501u, 22);
  Step<0>(a, b, c, d, w[8], 0x698098d8u, 7);
  Step<0>(d, a, b, c, w[9], 0x8b44f7afu, 12);
  Step<0>(c, d, a, b, w[10], 0xffff5bb1u, 17);
  Step<0>(b, c, d, a, w[11], 0x895cd7beu, 22);
  Step<0>(a, b, c, d, w[12], 0x6b901122u, 7);
  Step<0>(d, a, b, c, w[13], 0xfd987193u, 12);
  Step<0>(c, d, a, b, w[14], 0xa679438eu, 17);
  Step<0>(b, c, d, a, w[15], 0x49b40821u, 22);
  // The second round starts at word 1 and advances by 5 modulo 16 (1, 6, 11, 0). The third starts
  // at 5 and advances by 3, the fourth at 0 by 7, so each round uses every word once.
  Step<1>(a, b, c, d, w[1], 0xf61e2562u, 5);
  Step<1>(d, a, b, c, w[6], 0xc040b340u, 9);
  Step<1>(c, d, a, b, w[11], 0x265e5a51u, 14);
  Step<1>(b, c, d, a, w[0], 0xe9b6c7aau, 20);
  Step<1>(a, b, c, d, w[5], 0xd62f105du, 5);
  Step<1>(d, a, b, c, w[10], 0x02441453u, 9);
  Step<1>(c, d, a, b, w[15], 0xd8a1e681u, 14);
  Step<1>(b, c, d, a, w[4], 0xe7d3fbc8u, 20);
  Step<1>(a, b, c, d, w[9], 0x21e1cde6u, 5);
  Step<1>(d, a, b, c, w[14], 0xc33707d6u, 9);
  Step<1>(c, d, a, b, w[3], 0xf4d50d87u, 14);
  Step<1>(b, c, d, a, w[8], 0x455a14edu, 20);
  Step<1>(a, b, c, d, w[13], 0xa9e3e905u, 5);
  Step<1>(d, a, b, c, w[2], 0xfcefa3f8u, 9);
  Step<1>(c, d, a, b, w[7], 0x676f02d9u, 14);
  Step<1>(b, c, d, a, w[12], 0x8d2a4c8au, 20);
  Step<2>(a, b, c, d, w[5], 0xfffa3942u, 4);
  Step<2>(d, a, b, c, w[8], 0x8771f681u, 11);
  Step<2>(c, d, a, b, w[11], 0x6d9d6122u, 16);
  Step<2>(b, c, d, a, w[14], 0xfde5380cu, 23);
  Step<2>(a, b, c, d, w[1], 0xa4beea44u, 4);
  Step<2>(d, a, b, c, w[4], 0x4bdecfa9u, 11);
  Step<2>(c, d, a, b, w[7], 0xf6bb4b60u, 16);
  Step<2>(b, c, d, a, w[10], 0xbebfbc70u, 23);
  Step<2>(a, b, c, d, w[13], 0x289b7ec6u, 4);
  Step<2>(d, a, b, c, w[0], 0xeaa127fau, 11);
  Step<2>(c, d, a, b, w[3], 0xd4ef3085u, 16);
  Step<2>(b, c, d, a, w[6], 0x04881d05u, 23);
  Step<2>(a, b, c, d, w[9], 0xd9d4d039u, 4);
  Step<2>(d, a, b, c, w[12], 0xe6db99e5u, 11);
  Step<2>(c, d, a, b, w[15], 0x1fa27cf8u, 16);
  Step<2>(b, c, d, a, w[2], 0xc4ac5665u, 23);
  Step<3>(a, b, c, d, w[0], 0xf4292244u, 6);
  Step<3>(d, a, b, c, w[7], 0x432aff97u, 10);
  Step<3>(c, d, a, b, w[14], 0xab9423a7u, 15);
  Step<3>(b, c, d, a, w[5], 0xfc93a039u, 21);
  Step<3>(a, b, c, d, w[12], 0x655b59c3u, 6);
  Step<3>(d, a, b, c, w[3], 0x8f0ccc92u, 10);
  Step<3>(c, d, a, b, w[10], 0xffeff47du, 15);
  Step<3>(b, c, d, a, w[1], 0x85845dd1u, 21);
  Step<3>(a, b, c, d, w[8], 0x6fa87e4fu, 6);
  Step<3>(d, a, b, c, w[15], 0xfe2ce6e0u, 10);
  Step<3>(c, d, a, b, w[6], 0xa3014314u, 15);
  Step<3>(b, c, d, a, w[13], 0x4e0811a1u, 21);
  Step<3>(a, b, c, d, w[4], 0xf7537e82u, 6);
  Step<3>(d, a, b, c, w[11], 0xbd3af235u, 10);
  Step<3>(c, d, a, b, w[2], 0x2ad7d2bbu, 15);
  Step<3>(b, c, d, a, w[9], 0xeb86d391u, 21);
  // Adding the old state chains this block to those before it.
  sa += a;
  sb += b;
  sc += c;
  sd += d;
}

// Built from single bytes, so neither the alignment of the input nor the machine's byte order
// matters: 01 23 45 67 gives 0x67452301. The bytes become unsigned words first, since shifting a
// promoted int by 24 could reach its sign bit.
Word LittleEndianWord(const std::uint8_t* bytes) {
  return Word{bytes[0]} | Word{bytes[1]} << 8 | Word{bytes[2]} << 16 | Word{bytes[3]} << 24;
}

void CompressOne(Word state[4], const std::uint8_t* block) {
  Word w[16];
  for (int i = 0; i < 16; ++i) w[i] = LittleEndianWord(block + 4 * i);
  Compress(state[0], state[1], state[2], state[3], w);
}

}  // namespace

Md5Lanes::Md5Lanes() {
  for (std::size_t lane = 0; lane < kLanes; ++lane) Reset(lane);
}

void Md5Lanes::Reset(std::size_t lane) {
  for (int word = 0; word < 4; ++word) state_[word][lane] = kInitial[word];
}

void Md5Lanes::AddBlocks(const std::array<const std::uint8_t*, kLanes>& blocks, std::size_t count) {
  // An idle lane still needs readable input. This one block serves every n, so its pointer is
  // never advanced.
  static constexpr std::uint8_t kIdle[kBlockSize] = {};
  Vector state[4];
  // The word-major layout makes each row of state_ one Vector, so a plain copy loads all the
  // lanes.
  std::memcpy(state, state_, sizeof state);
  alignas(32) Word words[16][kLanes];
  for (std::size_t n = 0; n < count; ++n) {
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
      const std::uint8_t* block = blocks[lane] != nullptr ? blocks[lane] + n * kBlockSize : kIdle;
      // Transposes the input so that word i of all eight messages lies side by side and becomes
      // w[i]. Bytes 20 to 23 of lane 3's block, for example, go to words[5][3].
      for (int i = 0; i < 16; ++i) words[i][lane] = LittleEndianWord(block + 4 * i);
    }
    Vector w[16];
    std::memcpy(w, words, sizeof w);
    Compress(state[0], state[1], state[2], state[3], w);
  }
  // Idle lanes went through the rounds too; only the others keep the result.
  alignas(32) Word result[4][kLanes];
  std::memcpy(result, state, sizeof result);
  for (std::size_t lane = 0; lane < kLanes; ++lane) {
    if (blocks[lane] == nullptr) continue;
    for (int word = 0; word < 4; ++word) state_[word][lane] = result[word][lane];
  }
}

void Md5Lanes::AddBlocksToLane(std::size_t lane, const std::uint8_t* blocks, std::size_t count) {
  // One lane is a column of state_, so its four words are gathered here and scattered back after
  // the last block.
  Word state[4] = {state_[0][lane], state_[1][lane], state_[2][lane], state_[3][lane]};
  for (std::size_t n = 0; n < count; ++n) CompressOne(state, blocks + n * kBlockSize);
  for (int word = 0; word < 4; ++word) state_[word][lane] = state[word];
}

// Nothing checks total_size: it must count the blocks already added to the lane plus the tail, or
// the digest is wrong.
Md5Lanes::Digest Md5Lanes::Finish(std::size_t lane, const std::uint8_t* tail, std::size_t tail_size,
                                  std::uint64_t total_size) {
  // The tail, the 0x80 byte, zeros up to 8 bytes before a block's end, and the
  // message's length in bits, little-endian: one block or two.
  std::uint8_t last[2 * kBlockSize] = {};
  std::memcpy(last, tail, tail_size);
  last[tail_size] = 0x80;
  // A tail of 55 bytes puts 0x80 at index 55 and the length at 56 to 63, so one block is enough.
  // With 56 bytes the marker would fall on the length, which therefore moves to 120 to 127 in a
  // second block.
  const std::size_t blocks = tail_size < kBlockSize - 8 ? 1 : 2;
  // MD5 defines the bit length modulo 2^64, which is how this product wraps.
  const std::uint64_t bits = total_size * 8;
  for (int i = 0; i < 8; ++i) last[blocks * kBlockSize - 8 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
  AddBlocksToLane(lane, last, blocks);

  Digest digest{};
  for (int word = 0; word < 4; ++word) {
    // State words leave low byte first, the reverse of LittleEndianWord.
    for (int i = 0; i < 4; ++i) digest[4 * word + i] = static_cast<std::uint8_t>(state_[word][lane] >> (8 * i));
  }
  return digest;
}
