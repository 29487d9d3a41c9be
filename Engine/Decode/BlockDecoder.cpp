#include "Engine/Decode/BlockDecoder.h"

#include <bzlib.h>

#include "Engine/Decode/Bzip2Block.h"

#include <algorithm>

namespace {

constexpr std::uint64_t kMagicBits = 48;
constexpr std::uint64_t kHeaderBits = kMagicBits + 32;  // magic and block CRC

// libbz2's own stream of one call sequence; ended on every path.
class Decompressor {
 public:
  Decompressor() { ready_ = BZ2_bzDecompressInit(&stream_, 0, 0) == BZ_OK; }
  ~Decompressor() {
    if (ready_) BZ2_bzDecompressEnd(&stream_);  // cannot fail for a started stream
  }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;

  bool Ready() const { return ready_; }
  bz_stream& Stream() { return stream_; }

 private:
  bz_stream stream_{};
  bool ready_ = false;
};

std::size_t TotalOut(const bz_stream& stream) {
  return stream.total_out_lo32 | (std::size_t{stream.total_out_hi32} << 32);
}

}  // namespace

std::uint64_t MaxBlockBits(int level) {
  // Header, symbol map, table and selector counts, up to 32767 selectors of at
  // most 7 bits, six tables of 258 code lengths of at most 41 bits, then at most
  // one symbol of at most 20 bits per block byte and the end-of-block symbol.
  const std::uint64_t tables = 105 + 272 + 3 + 15 + 32767ull * 7 + 6ull * (5 + 258 * 41);
  return tables + (100'000ull * static_cast<std::uint64_t>(level) + 1) * 20;
}

DecodedBlock DecodeBlockWithLibbz2(const BitBuffer& block, int level) {
  DecodedBlock result;
  if (block.Bits() < kHeaderBits || level < 1 || level > 9) return result;
  result.crc = block.Read(kMagicBits, 32);

  BitBuffer wrapped;
  const std::uint8_t header[4] = {'B', 'Z', 'h', static_cast<std::uint8_t>('0' + level)};
  wrapped.Append(header, 0, 32);
  wrapped.Append(block);
  wrapped.AppendValue(static_cast<std::uint32_t>(kEndOfStreamMagic >> 24), 24);
  wrapped.AppendValue(static_cast<std::uint32_t>(kEndOfStreamMagic & 0xFFFFFF), 24);
  wrapped.AppendValue(result.crc, 32);
  wrapped.PadToByte();

  Decompressor decompressor;
  if (!decompressor.Ready()) return result;
  bz_stream& stream = decompressor.Stream();
  stream.next_in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(wrapped.Bytes().data()));
  stream.avail_in = static_cast<unsigned>(wrapped.Bytes().size());
  std::string output;
  output.resize(std::max<std::size_t>(block.Bits() / 8 * 2, 1 << 16));  // grows by doubling
  for (;;) {
    const std::size_t done = TotalOut(stream);
    stream.next_out = output.data() + done;
    stream.avail_out = static_cast<unsigned>(output.size() - done);
    const int status = BZ2_bzDecompress(&stream);
    const std::size_t produced = TotalOut(stream);
    if (status == BZ_STREAM_END) {
      if (stream.avail_in != 0) return result;  // the block ended before its candidate did
      output.resize(produced);
      result.output = std::move(output);
      result.valid = true;
      return result;
    }
    if (status != BZ_OK) return result;
    if (stream.avail_out == 0) {
      output.resize(output.size() * 2);
    } else if (stream.avail_in == 0) {
      return result;  // all input used and no stream end: cut short
    }
  }
}

DecodedBlock DecodeBlock(const BitBuffer& block, int level) {
  Bzip2Scratch scratch;
  return DecodeBlock(block, level, scratch);
}

DecodedBlock DecodeBlock(const BitBuffer& block, int level, Bzip2Scratch& scratch) {
  DecodedBlock result;
  switch (DecodeBzip2Block(block, level, result.output, scratch)) {
    case BlockDecoding::Decoded:
      result.valid = true;
      result.crc = block.Read(kMagicBits, 32);
      return result;
    case BlockDecoding::Refused:
      result.output.clear();
      if (block.Bits() >= kHeaderBits) result.crc = block.Read(kMagicBits, 32);
      return result;
    case BlockDecoding::Randomised:
      break;
  }
  return DecodeBlockWithLibbz2(block, level);
}
