#pragma once
// Splits the arriving bytes of a chain of bzip2 streams into block candidates,
// without decoding: it checks each stream header byte by
// byte (as libbz2 does), then scans every bit position for the 48-bit block and
// end-of-stream magics, cuts a candidate at each match, and reads the stream CRC
// after the end-of-stream magic; the next stream's header starts on the byte
// after. A false match inside compressed data gives candidates that fail to
// decode; the decoder joins them (see ParallelDecoder).
//
// One owner; used on one thread at a time (the parallel decoder's feeding thread).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Engine/Decode/BitBuffer.h"

class BlockSplitter {
 public:
  // Receives what Feed finds, in the order of the data. A false answer stops Feed
  // (SplitStop::SinkStopped).
  class Sink {
   public:
    // A block candidate of the current stream: from its magic up to the next
    // magic. `level` is the stream header's block size digit.
    virtual bool BlockFound(BitBuffer block, int level) = 0;
    // The current stream's end-of-stream magic and CRC have arrived; the stream
    // took `length` bytes. The sink answers through ExpectAnotherStream before
    // returning whether a further stream may follow.
    virtual bool StreamEnded(std::uint32_t stored_crc, std::uint64_t length) = 0;

   protected:
    ~Sink() = default;
  };

  enum class Stop {
    None,                 // the whole input was used
    SinkStopped,          // a sink call answered false
    NotBzip2,             // a stream header is wrong: libbz2's BZ_DATA_ERROR_MAGIC
    BadBlockHeader,       // no block or end-of-stream magic after the header: BZ_DATA_ERROR
    BlockTooLong,         // no magic within the longest block a stream's level allows: BZ_DATA_ERROR
    DataAfterLastStream,  // a byte where no stream is expected: BZ_PARAM_ERROR
  };

  // Forgets everything and waits for a stream header; `stream_expected` says
  // whether one may come.
  void Restart(bool stream_expected);
  // Whether a stream may follow the one that just ended (called by the sink).
  void ExpectAnotherStream(bool expected);

  // Splits `size` bytes. Stops at the first byte that libbz2 would refuse while
  // reading a stream header, or where no stream is expected, or that makes the
  // open candidate longer than any block of its stream can be (MaxBlockBits: the
  // bytes held for one candidate stay bounded whatever a server sends); that byte
  // and the rest are not used, and the splitter must be restarted.
  Stop Feed(const std::uint8_t* data, std::size_t size, Sink& sink);

  // Where in its input Feed stopped (the refused byte).
  std::size_t StoppedAt() const { return stoppedAt_; }
  // Whether the last stream's end has not been confirmed yet: an end-of-stream
  // magic found among the blocks may lie inside a block's compressed data. It is
  // confirmed by the next stream's header and first magic. Until then the bytes
  // from the magic on are kept.
  bool SuspectEnd() const { return suspect_; }
  // The unconfirmed end was a false match (the block before it did not decode):
  // the stream goes on from that magic, which becomes a block candidate's start.
  // Returns the kept bytes, which the caller feeds again before the rest of its
  // input.
  std::vector<std::uint8_t> ResumeAfterFalseEnd();

  // Where the stream that Feed refused began in the last input: its offset there,
  // or 0 when it began in an earlier input.
  std::size_t StreamStartInInput() const { return streamStartInInput_; }
  // Compressed bytes of the current stream so far; after a stream that no other
  // follows, that stream's length.
  std::uint64_t StreamBytes() const { return streamBytes_; }
  // Whether the last byte fed ended a stream.
  bool JustEndedStream() const { return justEnded_; }

 private:
  enum class State { Header, FirstMagic, Blocks, StreamCrc };

  bool ScanBlockByte(std::uint8_t byte, Sink& sink);
  bool TakeCrcBits(std::uint32_t bits, unsigned count, Sink& sink);

  State state_ = State::Header;
  bool streamExpected_ = true;
  int level_ = 0;
  unsigned index_ = 0;          // bytes of the header or first magic seen
  bool firstIsEnd_ = false;     // the first magic is the end-of-stream magic
  std::uint64_t register_ = 0;  // the last 64 bits, newest in the low bits
  std::vector<std::uint8_t> pending_;  // bytes of the open candidate
  std::uint64_t candidateStart_ = 0;   // its first bit in pending_
  std::uint32_t crc_ = 0;
  unsigned crcNeeded_ = 0;
  std::uint64_t streamBytes_ = 0;
  std::size_t streamStartInInput_ = 0;
  std::size_t stoppedAt_ = 0;
  bool justEnded_ = false;
  // An unconfirmed end of stream: the bytes from the one holding its magic.
  bool suspect_ = false;
  std::vector<std::uint8_t> suspectBytes_;
  std::uint64_t suspectBit_ = 0;          // the magic's first bit in suspectBytes_
  std::uint64_t suspectStreamBytes_ = 0;  // the stream's bytes before suspectBytes_
  int suspectLevel_ = 0;
};
