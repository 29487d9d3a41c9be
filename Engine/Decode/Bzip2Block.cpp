#include "Engine/Decode/Bzip2Block.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr std::uint64_t kBlockMagicValue = 0x314159265359ull;
constexpr int kGroupSize = 50;           // symbols coded with one table
constexpr int kMaxGroups = 6;            // tables
constexpr int kMaxAlphabet = 258;        // RUNA, RUNB, 255 move-to-front values, end of block
constexpr int kMaxCodeLength = 20;       // the longest code libbz2 decodes
constexpr int kMaxKeptSelectors = 18002; // selectors beyond it are read and ignored
constexpr int kLookupBits = 10;          // first-level Huffman lookup
// Bytes after the input that the bit reader may load: one group of symbols at
// the longest code length past the end, plus a 64-bit load.
constexpr std::size_t kPadding = (kGroupSize * (kMaxCodeLength + 1)) / 8 + 64;

// ---- CRC ---------------------------------------------------------------------

struct CrcTables {
  std::uint32_t table[8][256];
  CrcTables() {
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i << 24;
      for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
      table[0][i] = c;
    }
    // table[k][i]: the CRC of byte i followed by k zero bytes.
    for (int k = 1; k < 8; ++k)
      for (int i = 0; i < 256; ++i)
        table[k][i] = (table[k - 1][i] << 8) ^ table[0][table[k - 1][i] >> 24];
  }
};
const CrcTables kCrc;

inline std::uint32_t LoadBig32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

inline std::uint64_t LoadBig64(const std::uint8_t* p) {
  std::uint64_t value;
  std::memcpy(&value, p, 8);
  return __builtin_bswap64(value);  // x86 and little-endian ARM: the launcher's targets
}

// ---- bits --------------------------------------------------------------------

// Reads bits most significant first from a buffer with kPadding zero bytes after
// its end. After Refill at least 56 bits are buffered, left-aligned.
class BitReader {
 public:
  BitReader(const std::uint8_t* bytes, std::uint64_t bits) : start_(bytes), next_(bytes), bits_(bits) {}

  void Refill() {
    buffer_ |= LoadBig64(next_) >> count_;
    next_ += (63 - count_) >> 3;
    count_ |= 56;
  }
  // The next `n` bits (1..32) without taking them; needs n <= buffered bits.
  std::uint32_t Peek(unsigned n) const { return static_cast<std::uint32_t>(buffer_ >> (64 - n)); }
  void Skip(unsigned n) {
    buffer_ <<= n;
    count_ -= n;
  }
  std::uint32_t Get(unsigned n) {
    Refill();
    const std::uint32_t value = Peek(n);
    Skip(n);
    return value;
  }
  std::uint64_t Position() const { return static_cast<std::uint64_t>(next_ - start_) * 8 - count_; }
  // Whether more bits were read than the input holds (the rest read as zeros).
  bool Overrun() const { return Position() > bits_; }
  bool AtEnd() const { return Position() == bits_; }

 private:
  const std::uint8_t* start_;
  const std::uint8_t* next_;
  std::uint64_t bits_;
  std::uint64_t buffer_ = 0;
  unsigned count_ = 0;
};

// ---- Huffman tables ------------------------------------------------------------

// One coding table, decoded the way libbz2 decodes: canonical codes by length,
// then by symbol, compared against each length's limit. libbz2 does not require
// the lengths to form a complete prefix code, so neither does this: the lookup
// table is filled by running libbz2's own procedure on each 10-bit prefix.
struct HuffmanTable {
  int minLength = 0;
  std::int32_t limit[kMaxCodeLength + 3] = {};
  std::int32_t base[kMaxCodeLength + 3] = {};
  std::uint16_t perm[kMaxAlphabet] = {};
  // (symbol << 5) | length for codes of at most kLookupBits bits; 0: longer.
  std::uint16_t lookup[1u << kLookupBits] = {};

  void Build(const std::uint8_t* lengths, int alphabet) {
    int maxLength = 0;
    minLength = 32;
    for (int i = 0; i < alphabet; ++i) {
      maxLength = std::max<int>(maxLength, lengths[i]);
      minLength = std::min<int>(minLength, lengths[i]);
    }
    int next = 0;
    for (int length = minLength; length <= maxLength; ++length)
      for (int symbol = 0; symbol < alphabet; ++symbol)
        if (lengths[symbol] == length) perm[next++] = static_cast<std::uint16_t>(symbol);
    std::int32_t count[kMaxCodeLength + 3] = {};
    for (int i = 0; i < alphabet; ++i) ++count[lengths[i] + 1];
    for (int i = 1; i < kMaxCodeLength + 3; ++i) count[i] += count[i - 1];  // symbols shorter than i
    std::int32_t code = 0;
    for (int i = 0; i < kMaxCodeLength + 3; ++i) limit[i] = 0;
    for (int length = minLength; length <= maxLength; ++length) {
      code += count[length + 1] - count[length];
      limit[length] = code - 1;
      code <<= 1;
    }
    for (int i = 0; i < kMaxCodeLength + 3; ++i) base[i] = count[i];
    for (int length = minLength + 1; length <= maxLength; ++length)
      base[length] = ((limit[length - 1] + 1) << 1) - count[length];

    for (std::uint32_t prefix = 0; prefix < (1u << kLookupBits); ++prefix) {
      lookup[prefix] = 0;
      for (int length = minLength; length <= kLookupBits; ++length) {
        const auto value = static_cast<std::int32_t>(prefix >> (kLookupBits - length));
        if (value <= limit[length]) {
          const std::int32_t index = value - base[length];
          if (index >= 0 && index < kMaxAlphabet)
            lookup[prefix] = static_cast<std::uint16_t>((perm[index] << 5) | length);
          break;
        }
      }
    }
  }

  // Decodes one symbol; -1 where libbz2 refuses the code. Needs 21 buffered bits.
  int Decode(BitReader& reader) const {
    const std::uint16_t entry = lookup[reader.Peek(kLookupBits)];
    if (entry != 0) {
      reader.Skip(entry & 31);
      return entry >> 5;
    }
    const std::uint32_t bits = reader.Peek(kMaxCodeLength + 1);
    for (int length = minLength; length <= kMaxCodeLength; ++length) {
      const auto value = static_cast<std::int32_t>(bits >> (kMaxCodeLength + 1 - length));
      if (value <= limit[length]) {
        const std::int32_t index = value - base[length];
        if (index < 0 || index >= kMaxAlphabet) return -1;
        reader.Skip(static_cast<unsigned>(length));
        return perm[index];
      }
    }
    return -1;
  }
};

// ---- the decoding thread's scratch memory ----------------------------------------

}  // namespace

struct Bzip2Scratch::Buffers {
  std::vector<std::uint8_t> input;        // the block's bytes and zero padding
  std::unique_ptr<std::uint32_t[]> tt;    // the block's bytes, then links to the following entry
  std::unique_ptr<std::uint32_t[]> back;  // links to the preceding entry
  std::unique_ptr<std::uint8_t[]> bytes;  // the block's bytes in order
  std::uint32_t ttSize = 0;
  HuffmanTable tables[kMaxGroups];
  std::uint8_t selectors[kMaxKeptSelectors];
  std::uint8_t selectorMtf[kMaxKeptSelectors];
};

Bzip2Scratch::Bzip2Scratch() : buffers_(std::make_unique<Buffers>()) {}
Bzip2Scratch::~Bzip2Scratch() = default;

namespace {

// Follows the inverse transform from both ends at once: forward through the
// links to the following entry from the start of the block, backward through the
// links to the preceding entry from its end. Each step is a load that misses the
// cache; two independent chains keep two of them in flight.
//
// That gives libbz2's bytes when the forward links lead back to the origin after
// `count` steps, as they do for every block a compressor wrote. A corrupted block
// can have links in several cycles; libbz2 then goes round the origin's cycle
// forward, and so does this (false from the two-way walk: follow forward only).
bool FollowBothWays(const std::uint32_t* forward, const std::uint32_t* backward, std::uint32_t count,
                    std::uint32_t origin, std::uint8_t* bytes) {
  const std::uint32_t half = count / 2;
  std::uint32_t ahead = forward[origin] >> 8;  // the entry of the block's first byte
  std::uint32_t behind = origin;               // the entry whose byte is the block's last
  std::uint32_t back = count;
  for (std::uint32_t i = 0; i < half; ++i) {
    const std::uint32_t next = forward[ahead];
    const std::uint32_t previous = backward[behind];
    bytes[i] = static_cast<std::uint8_t>(next);
    bytes[--back] = static_cast<std::uint8_t>(previous);
    ahead = next >> 8;
    behind = previous >> 8;
  }
  // The chains must meet: for an odd count both stand on the middle byte's entry,
  // for an even one the forward chain is one link past the backward one.
  if (back > half) {
    bytes[half] = static_cast<std::uint8_t>(backward[behind]);
    return ahead == behind;
  }
  return ahead == (forward[behind] >> 8);
}

void FollowForward(const std::uint32_t* forward, std::uint32_t count, std::uint32_t origin, std::uint8_t* bytes) {
  std::uint32_t position = forward[origin] >> 8;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t next = forward[position];
    bytes[i] = static_cast<std::uint8_t>(next);
    position = next >> 8;
  }
}

// Undoes the first run-length step: four equal bytes are followed by a count of
// further copies (0..255). False where libbz2 refuses: four equal bytes end the
// block without a count.
bool ExpandRuns(const std::uint8_t* bytes, std::uint32_t count, std::string& output) {
  std::size_t capacity = count + count / 4 + 512;
  output.resize(capacity);
  auto* out = reinterpret_cast<std::uint8_t*>(output.data());
  std::size_t used = 0;
  std::uint32_t i = 0;
  while (i < count) {
    if (capacity - used < 4 + 255) {  // room for the longest run
      capacity *= 2;
      output.resize(capacity);
      out = reinterpret_cast<std::uint8_t*>(output.data());
    }
    const std::uint8_t byte = bytes[i];
    out[used++] = byte;
    // A run needs the next three bytes equal; most positions fail the first test.
    if (i + 3 < count && bytes[i + 1] == byte && bytes[i + 2] == byte && bytes[i + 3] == byte) {
      if (i + 4 >= count) return false;
      out[used] = out[used + 1] = out[used + 2] = byte;
      used += 3;
      std::memset(out + used, byte, bytes[i + 4]);
      used += bytes[i + 4];
      i += 5;
    } else {
      ++i;
    }
  }
  output.resize(used);
  return true;
}

using Buffers = Bzip2Scratch::Buffers;

// The bytes a block uses, in order: its move-to-front alphabet.
struct SymbolMap {
  std::uint8_t seqToByte[256];
  int inUse = 0;
};

// The 16-bit map of ranges of 16 bytes, then 16 bits per range used. False for a
// block that uses no byte.
bool ReadSymbolMap(BitReader& reader, SymbolMap& map) {
  const std::uint32_t ranges = reader.Get(16);
  for (int range = 0; range < 16; ++range) {
    if (!(ranges & (0x8000u >> range))) continue;
    const std::uint32_t used = reader.Get(16);
    for (int i = 0; i < 16; ++i)
      if (used & (0x8000u >> i)) map.seqToByte[map.inUse++] = static_cast<std::uint8_t>(range * 16 + i);
  }
  return map.inUse != 0;
}

// The table count and the selectors (unary move-to-front indexes of the table of
// each group of 50 symbols), undone into scratch.selectors. Sets `groups` and
// `selectors` (at most the kept ones); false for counts or indexes libbz2 refuses.
bool ReadSelectors(BitReader& reader, Buffers& scratch, int& groups, int& selectors) {
  groups = static_cast<int>(reader.Get(3));
  if (groups < 2 || groups > kMaxGroups) return false;
  selectors = static_cast<int>(reader.Get(15));
  if (selectors < 1) return false;
  for (int i = 0; i < selectors; ++i) {
    reader.Refill();
    if (reader.Overrun()) return false;
    int j = 0;
    while (reader.Peek(1)) {  // at most 6 ones and a zero: within the buffered bits
      reader.Skip(1);
      if (++j >= groups) return false;
    }
    reader.Skip(1);
    if (i < kMaxKeptSelectors) scratch.selectorMtf[i] = static_cast<std::uint8_t>(j);
  }
  if (selectors > kMaxKeptSelectors) selectors = kMaxKeptSelectors;
  std::uint8_t order[kMaxGroups] = {0, 1, 2, 3, 4, 5};
  for (int i = 0; i < selectors; ++i) {
    int v = scratch.selectorMtf[i];
    const std::uint8_t front = order[v];
    for (; v > 0; --v) order[v] = order[v - 1];
    order[0] = front;
    scratch.selectors[i] = front;
  }
  return true;
}

// The code lengths of each table, each a delta from the one before, built into
// scratch.tables. False for a length outside 1..20 or bits that run out.
bool ReadTables(BitReader& reader, Buffers& scratch, int groups, int alphabet) {
  for (int t = 0; t < groups; ++t) {
    std::uint8_t lengths[kMaxAlphabet];
    int length = static_cast<int>(reader.Get(5));
    for (int symbol = 0; symbol < alphabet; ++symbol) {
      for (;;) {
        if (length < 1 || length > kMaxCodeLength) return false;
        reader.Refill();
        if (reader.Overrun()) return false;
        if (reader.Peek(1) == 0) {
          reader.Skip(1);
          break;
        }
        length += reader.Peek(2) == 2 ? 1 : -1;  // 10: longer, 11: shorter
        reader.Skip(2);
      }
      lengths[symbol] = static_cast<std::uint8_t>(length);
    }
    scratch.tables[t].Build(lengths, alphabet);
  }
  return true;
}

// Room for a block of `max_block` bytes, kept for the next blocks.
void ReserveBlock(Buffers& scratch, std::uint32_t max_block) {
  if (scratch.ttSize >= max_block) return;
  scratch.tt = std::make_unique_for_overwrite<std::uint32_t[]>(max_block);
  scratch.back = std::make_unique_for_overwrite<std::uint32_t[]>(max_block);
  scratch.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(max_block);
  scratch.ttSize = max_block;
}

// The symbols, in groups of 50 each coded with its selector's table: move-to-front
// values and RUNA/RUNB runs of the front byte, undone into scratch.tt (one byte
// per entry, `filled` of them) with the count of each byte value. False unless
// the end-of-block symbol ends the block's bits exactly within `max_block` bytes.
bool DecodeSymbols(BitReader& reader, Buffers& scratch, const SymbolMap& map, int selectors,
                   std::uint32_t max_block, std::uint32_t (&byte_count)[256], std::uint32_t& filled) {
  std::uint32_t* tt = scratch.tt.get();
  const int end_of_block = map.inUse + 1;
  std::uint8_t mtf[256];
  for (int i = 0; i < map.inUse; ++i) mtf[i] = map.seqToByte[i];
  filled = 0;
  std::uint32_t runLength = 0;  // the pending run of RUNA/RUNB symbols
  std::uint32_t runWeight = 1;
  bool ended = false;
  for (int group = 0; group < selectors && !ended; ++group) {
    if (reader.Overrun()) return false;
    const HuffmanTable& table = scratch.tables[scratch.selectors[group]];
    for (int k = 0; k < kGroupSize; ++k) {
      reader.Refill();
      const int symbol = table.Decode(reader);
      if (symbol < 0) return false;
      if (symbol <= 1) {  // RUNA adds the weight, RUNB twice the weight
        if (runWeight >= (1u << 21)) return false;
        runLength += runWeight << symbol;
        runWeight <<= 1;
        continue;
      }
      if (runWeight > 1) {
        if (runLength > max_block - filled) return false;
        const std::uint8_t byte = mtf[0];
        byte_count[byte] += runLength;
        std::fill(tt + filled, tt + filled + runLength, byte);
        filled += runLength;
        runLength = 0;
        runWeight = 1;
      }
      if (symbol == end_of_block) {
        ended = true;
        break;
      }
      if (filled >= max_block) return false;
      const int index = symbol - 1;
      const std::uint8_t byte = mtf[index];
      if (index < 16) {
        for (int i = index; i > 0; --i) mtf[i] = mtf[i - 1];
      } else {
        std::memmove(mtf + 1, mtf, static_cast<std::size_t>(index));
      }
      mtf[0] = byte;
      ++byte_count[byte];
      tt[filled++] = byte;
    }
  }
  return ended && reader.AtEnd();
}

// Inverse Burrows-Wheeler transform of the `count` entries of scratch.tt from
// `origin` into scratch.bytes: each entry keeps its byte in the low 8 bits and
// gains the index of the entry that follows it in the high 24; the backward
// links hold the same byte and the index of the entry before.
void InverseTransform(Buffers& scratch, const std::uint32_t (&byte_count)[256], std::uint32_t count,
                      std::uint32_t origin) {
  std::uint32_t* tt = scratch.tt.get();
  std::uint32_t next[256];
  std::uint32_t sum = 0;
  for (int b = 0; b < 256; ++b) {
    next[b] = sum;
    sum += byte_count[b];
  }
  std::uint32_t* back = scratch.back.get();
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t byte = tt[i] & 0xFF;
    const std::uint32_t row = next[byte]++;
    tt[row] |= i << 8;
    back[i] = (row << 8) | byte;
  }
  if (!FollowBothWays(tt, back, count, origin, scratch.bytes.get())) FollowForward(tt, count, origin, scratch.bytes.get());
}

}  // namespace

std::uint32_t Bzip2Crc(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  const auto& t = kCrc.table;
  crc = ~crc;
  for (; size >= 8; size -= 8, data += 8) {
    crc ^= LoadBig32(data);
    crc = t[7][crc >> 24] ^ t[6][(crc >> 16) & 0xFF] ^ t[5][(crc >> 8) & 0xFF] ^ t[4][crc & 0xFF] ^
          t[3][data[4]] ^ t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]];
  }
  for (; size > 0; --size, ++data) crc = (crc << 8) ^ t[0][(crc >> 24) ^ *data];
  return ~crc;
}

BlockDecoding DecodeBzip2Block(const BitBuffer& block, int level, std::string& output, Bzip2Scratch& memory) {
  constexpr BlockDecoding kRefused = BlockDecoding::Refused;
  if (level < 1 || level > 9 || block.Bits() < 48 + 32 + 1 + 24) return kRefused;
  Buffers& scratch = memory.Get();
  const std::vector<std::uint8_t>& bytes = block.Bytes();
  scratch.input.resize(bytes.size() + kPadding);
  std::memcpy(scratch.input.data(), bytes.data(), bytes.size());
  std::memset(scratch.input.data() + bytes.size(), 0, kPadding);
  BitReader reader(scratch.input.data(), block.Bits());

  // Header: magic, block CRC, randomised bit, origin pointer.
  const std::uint64_t magicHigh = reader.Get(24);
  const std::uint64_t magic = (magicHigh << 24) | reader.Get(24);
  if (magic != kBlockMagicValue) return kRefused;
  const std::uint32_t storedCrc = reader.Get(32);
  if (reader.Get(1) != 0) return BlockDecoding::Randomised;
  const std::uint32_t origin = reader.Get(24);

  // Tables.
  SymbolMap map;
  if (!ReadSymbolMap(reader, map)) return kRefused;
  int groups = 0;
  int selectors = 0;
  if (!ReadSelectors(reader, scratch, groups, selectors)) return kRefused;
  if (!ReadTables(reader, scratch, groups, map.inUse + 2)) return kRefused;

  // Symbols and move-to-front.
  const std::uint32_t maxBlock = 100'000u * static_cast<std::uint32_t>(level);
  ReserveBlock(scratch, maxBlock);
  std::uint32_t byteCount[256] = {};
  std::uint32_t filled = 0;
  if (!DecodeSymbols(reader, scratch, map, selectors, maxBlock, byteCount, filled)) return kRefused;
  if (origin >= filled) return kRefused;

  // Inverse transform, bzip2's first run-length step undone, the CRC.
  InverseTransform(scratch, byteCount, filled, origin);
  if (!ExpandRuns(scratch.bytes.get(), filled, output)) return kRefused;
  if (Bzip2Crc(0, reinterpret_cast<const std::uint8_t*>(output.data()), output.size()) != storedCrc)
    return kRefused;
  return BlockDecoding::Decoded;
}
