#pragma once
// A growing string of bits, most significant bit of each byte first (bzip2's bit
// order): the compressed bits of one bzip2 block, cut out of the arriving bytes
// at bit positions that need not fall on a byte.
//
// Plain value; one owner at a time (the splitter, then a decode job).

#include <cstddef>
#include <cstdint>
#include <vector>

class BitBuffer {
 public:
  // Appends `count` bits of `source`, starting `first_bit` bits into it.
  void Append(const std::uint8_t* source, std::uint64_t first_bit, std::uint64_t count);
  void Append(const BitBuffer& other) { Append(other.bytes_.data(), 0, other.bits_); }
  // Appends the `count` low bits of `value`, most significant first (count <= 32).
  void AppendValue(std::uint32_t value, unsigned count);
  // Zero bits up to the next byte.
  void PadToByte();

  std::uint64_t Bits() const { return bits_; }
  // The bytes; the last one's unused low bits are zero.
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  // `count` bits (<= 32) from bit `first_bit`, as an unsigned number; the bits
  // must lie inside the buffer.
  std::uint32_t Read(std::uint64_t first_bit, unsigned count) const;

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint64_t bits_ = 0;
};
