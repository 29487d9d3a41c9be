/*
 * Packs bits into bytes, highest bit first, and reads them back as numbers. A new byte starts at
 * zero and bits are only ORed in, so bits_ % 8 tells how much of the last byte is used. Append
 * sends the uneven bits at both ends through AppendValue and moves whole bytes in between.
 */
#include "Engine/Decode/BitBuffer.h"

void BitBuffer::AppendValue(std::uint32_t value, unsigned count) {
  for (unsigned i = count; i-- > 0;) {
    if (bits_ % 8 == 0) bytes_.push_back(0);
    if ((value >> i) & 1u) bytes_.back() |= static_cast<std::uint8_t>(0x80u >> (bits_ % 8));
    ++bits_;
  }
}

// Only the count moves, 13 to 16 for example, as the skipped bits are already zero.
void BitBuffer::PadToByte() { bits_ = (bits_ + 7) / 8 * 8; }

void BitBuffer::Append(const std::uint8_t* source, std::uint64_t first_bit, std::uint64_t count) {
  source += first_bit / 8;
  unsigned shift = static_cast<unsigned>(first_bit % 8);
  // Bit by bit until this buffer ends on a byte, then whole bytes.
  while (count > 0 && bits_ % 8 != 0) {
    AppendValue((*source >> (7 - shift)) & 1u, 1);
    --count;
    if (++shift == 8) {
      shift = 0;
      ++source;
    }
  }
  const std::uint64_t whole = count / 8;
  const std::size_t start = bytes_.size();
  bytes_.resize(start + whole);
  std::uint8_t* out = bytes_.data() + start;
  // Kept apart because the shifted form would read one byte past the source when it ends on a
  // byte.
  if (shift == 0) {
    for (std::uint64_t i = 0; i < whole; ++i) out[i] = source[i];
  } else {
    // With shift 3, a byte takes the low 5 bits of one source byte and the top 3 of the next.
    for (std::uint64_t i = 0; i < whole; ++i)
      out[i] = static_cast<std::uint8_t>((source[i] << shift) | (source[i + 1] >> (8 - shift)));
  }
  bits_ += whole * 8;
  source += whole;
  for (std::uint64_t i = 0; i < count % 8; ++i) {
    AppendValue((*source >> (7 - shift)) & 1u, 1);
    if (++shift == 8) {
      shift = 0;
      ++source;
    }
  }
}

std::uint32_t BitBuffer::Read(std::uint64_t first_bit, unsigned count) const {
  std::uint32_t value = 0;
  for (unsigned i = 0; i < count; ++i) {
    const std::uint64_t bit = first_bit + i;
    value = (value << 1) | ((bytes_[bit / 8] >> (7 - bit % 8)) & 1u);
  }
  return value;
}
