#include "Engine/Decode/BlockSplitter.h"

#include "Engine/Decode/BlockDecoder.h"

namespace {

constexpr std::uint64_t kMagicMask = (std::uint64_t{1} << 48) - 1;
constexpr std::uint8_t kStreamHeader[3] = {'B', 'Z', 'h'};

std::uint8_t MagicByte(std::uint64_t magic, unsigned index) {
  return static_cast<std::uint8_t>(magic >> (40 - 8 * index));
}

// A magic that ends in the newest byte at any of its 8 bit positions holds, in
// the register's third-newest byte, one of 16 values (8 shifts of 2 magics). Other
// values rule out every position at once, so most bytes are passed with one look.
struct ThirdByteFilter {
  bool possible[256] = {};
  constexpr ThirdByteFilter() {
    for (const std::uint64_t magic : {kBlockMagic, kEndOfStreamMagic})
      for (unsigned j = 0; j < 8; ++j) possible[(magic >> (9 + j)) & 0xFF] = true;
  }
};
constexpr ThirdByteFilter kThirdByteFilter;

}  // namespace

void BlockSplitter::Restart(bool stream_expected) {
  state_ = State::Header;
  streamExpected_ = stream_expected;
  index_ = 0;
  pending_.clear();
  candidateStart_ = 0;
  streamBytes_ = 0;
  justEnded_ = false;
  suspect_ = false;
  suspectBytes_.clear();
}

std::vector<std::uint8_t> BlockSplitter::ResumeAfterFalseEnd() {
  std::vector<std::uint8_t> replay = std::move(suspectBytes_);
  suspectBytes_.clear();
  suspect_ = false;
  state_ = State::Blocks;
  level_ = suspectLevel_;
  pending_.clear();
  candidateStart_ = suspectBit_;
  register_ = 0;
  streamBytes_ = suspectStreamBytes_;
  streamExpected_ = true;
  justEnded_ = false;
  return replay;
}

void BlockSplitter::ExpectAnotherStream(bool expected) {
  streamExpected_ = expected;
  if (expected) streamBytes_ = 0;
}

bool BlockSplitter::TakeCrcBits(std::uint32_t bits, unsigned count, Sink& sink) {
  crc_ = (crc_ << count) | bits;
  crcNeeded_ -= count;
  if (crcNeeded_ > 0) return true;
  // The rest of this byte is padding: the stream ends with it.
  state_ = State::Header;
  index_ = 0;
  justEnded_ = true;
  return sink.StreamEnded(crc_, streamBytes_);
}

// One byte inside the blocks of a stream: every bit position that completes a
// magic cuts the open candidate there.
bool BlockSplitter::ScanBlockByte(std::uint8_t byte, Sink& sink) {
  pending_.push_back(byte);
  if (!kThirdByteFilter.possible[(register_ >> 16) & 0xFF]) return true;
  for (unsigned j = 0; j < 8; ++j) {
    const std::uint64_t window = (register_ >> (7 - j)) & kMagicMask;
    if (window != kBlockMagic && window != kEndOfStreamMagic) continue;
    if (pending_.size() * 8 < candidateStart_ + 48 + (7 - j)) continue;  // inside the candidate's own magic
    const std::uint64_t magic_start = pending_.size() * 8 - (7 - j) - 48;
    if (magic_start <= candidateStart_) continue;  // the open candidate's own magic
    BitBuffer block;
    block.Append(pending_.data(), candidateStart_, magic_start - candidateStart_);
    if (window == kBlockMagic) {
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(magic_start / 8));
      candidateStart_ = magic_start % 8;
      if (!sink.BlockFound(std::move(block), level_)) return false;
      continue;
    }
    // Kept until the next stream confirms this end.
    suspect_ = true;
    suspectLevel_ = level_;
    suspectBit_ = magic_start % 8;
    suspectBytes_.assign(pending_.begin() + static_cast<std::ptrdiff_t>(magic_start / 8), pending_.end());
    suspectStreamBytes_ = streamBytes_ - suspectBytes_.size();
    pending_.clear();
    candidateStart_ = 0;
    state_ = State::StreamCrc;
    crc_ = 0;
    crcNeeded_ = 32;
    if (!sink.BlockFound(std::move(block), level_)) return false;
    const unsigned rest = 7 - j;  // bits of this byte after the magic
    return rest == 0 || TakeCrcBits(byte & ((1u << rest) - 1), rest, sink);
  }
  return true;
}

BlockSplitter::Stop BlockSplitter::Feed(const std::uint8_t* data, std::size_t size, Sink& sink) {
  streamStartInInput_ = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t byte = data[i];
    stoppedAt_ = i;
    if (state_ == State::Header && index_ == 0) {
      if (!streamExpected_) return Stop::DataAfterLastStream;
      streamStartInInput_ = i;
      streamBytes_ = 0;
    }
    justEnded_ = false;
    register_ = (register_ << 8) | byte;
    ++streamBytes_;
    if (suspect_ && state_ != State::Blocks) suspectBytes_.push_back(byte);
    switch (state_) {
      case State::Header:
        if (index_ < 3 ? byte != kStreamHeader[index_] : (byte < '1' || byte > '9')) {
          if (suspect_) suspectBytes_.pop_back();  // the refused byte is fed again
          return Stop::NotBzip2;
        }
        if (index_ == 3) {
          level_ = byte - '0';
          state_ = State::FirstMagic;
          index_ = 0;
        } else {
          ++index_;
        }
        break;
      case State::FirstMagic:
        if (index_ == 0) firstIsEnd_ = byte == MagicByte(kEndOfStreamMagic, 0);
        if (byte != MagicByte(firstIsEnd_ ? kEndOfStreamMagic : kBlockMagic, index_)) {
          if (suspect_) suspectBytes_.pop_back();
          return Stop::BadBlockHeader;
        }
        if (++index_ < 6) break;
        suspect_ = false;  // a new stream has begun: the last one did end
        suspectBytes_.clear();
        if (firstIsEnd_) {
          state_ = State::StreamCrc;  // an empty stream
          crc_ = 0;
          crcNeeded_ = 32;
        } else {
          state_ = State::Blocks;
          pending_.assign({0x31, 0x41, 0x59, 0x26, 0x53, 0x59});
          candidateStart_ = 0;
        }
        break;
      case State::Blocks: {
        if (!ScanBlockByte(byte, sink)) return Stop::SinkStopped;
        // No magic yet, and more bits than the longest block of this level (the
        // next magic's own 48 bits may still be arriving): no block can be here.
        if (state_ == State::Blocks && pending_.size() * 8 > candidateStart_ + MaxBlockBits(level_) + 48)
          return Stop::BlockTooLong;
        break;
      }
      case State::StreamCrc: {
        const unsigned take = crcNeeded_ < 8 ? crcNeeded_ : 8;
        if (!TakeCrcBits(static_cast<std::uint32_t>(byte >> (8 - take)), take, sink)) return Stop::SinkStopped;
        break;
      }
    }
  }
  stoppedAt_ = size;
  return Stop::None;
}
