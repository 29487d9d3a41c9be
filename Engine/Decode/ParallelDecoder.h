#pragma once
// The download stream's decoder: the block pipeline. The feeding thread (the
// download stream's writer thread, or with one job the receiving thread itself)
// splits the arriving bytes into block candidates (BlockSplitter) and checks
// stream headers itself, so a reply that is not bzip2 data fails in the chunk
// where it arrives. The blocks are decoded by the decoder pool (on its threads,
// or with one job at once on the feeding thread); the feeding thread takes the
// results back in the order of the data and hands them to its DecodeSink, with
// each stream's end and every refusal. The decoder knows only how many streams
// the data holds, not what they are for.
//
// How failures and progress show:
// - A corrupt block is found when its result is taken, at the latest at the end
//   of the chunk in which the block's end (the next magic) arrived: its box shows
//   that chunk, and the chunks received before the failure are counted as
//   received.
// - A candidate that fails to decode is joined with the next one of its stream (a
//   false block magic inside compressed data); a chain that reaches its stream's
//   end, or grows longer than any block can be, is a corrupt block.
// - When a transfer ends, every complete block is written before Perform returns;
//   what arrived of an unfinished block waits for the next transfer.
// - An end-of-stream magic among the blocks is taken as the stream's end once the
//   next stream's header and first magic confirm it. When a refused byte (text, an
//   extra stream, a broken header) or the transfer's end comes first, the block
//   before it is decoded: if it does not decode, the magic was a false match and
//   the stream goes on; otherwise the refusal stands. A corrupt last block of a
//   reply is then taken for a stream still arriving (the reply fails as one that
//   ended early), unless the reply ended right after that end's CRC, no further
//   stream is expected and the block began in the same reply: then the end
//   stands and the block is corrupt. (A block that began in bytes replayed
//   before the reply, kept from an earlier run, fails as a reply that ended
//   early, which fetches the file anew.)
// - Data after the last expected stream, or any byte after a corrupt block, is
//   refused with libbz2's BZ_PARAM_ERROR; a broken block header with
//   BZ_DATA_ERROR; a wrong stream header with BZ_DATA_ERROR_MAGIC.
// - Progress is shown at most kReportsPerSecond times a second and when a
//   transfer ends or fails, not after every chunk.
//
// Received chunks are owned (ReceivedChunk): the one being split, and for each
// block the one its end arrived in, are kept for as long as a box may show them.
//
// Memory: at most `kBlocksPerThread` blocks per decoder thread in flight; a chunk
// that would exceed it waits (inside Consume) for the oldest block and writes it,
// so the received chunks queue up until libcurl stops reading and the
// connection's flow control holds the server.
// The decoded bytes in flight are bounded as well: a block is queued only while
// the decoded bytes not yet written, plus the queued blocks at the largest output
// a block of this decoder has had (before any: the most a block of its level can
// hold), stay within kDecodedBytesInFlight; one block is always let through. A
// highly compressible stream (a block of a few dozen bytes can decode to 45 MB)
// so keeps few blocks in flight instead of filling the memory.
//
// One owner, the download stream; used on one thread at a time (its writer thread
// during a transfer).

#include <bzlib.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Decode/BlockSplitter.h"
#include "Engine/Decode/DecoderPool.h"
#include "Engine/Decode/DecodeSink.h"
#include "Engine/Download/ReceivedChunk.h"

class ProgressReporter;

inline constexpr unsigned kBlocksPerThread = 3;
inline constexpr int kReportsPerSecond = 20;
inline constexpr std::uint64_t kDecodedBytesInFlight = 64ull << 20;

class ParallelDecoder final : private BlockSplitter::Sink {
 public:
  // Throws std::system_error when a decoder thread cannot be started.
  ParallelDecoder(ProgressReporter& progress, DecodeSink& sink, unsigned threads);
  ~ParallelDecoder();
  ParallelDecoder(const ParallelDecoder&) = delete;
  ParallelDecoder& operator=(const ParallelDecoder&) = delete;

  // Drops anything in flight and waits for the next stream, after which
  // `streams - 1` more follow (0: no stream is expected, any byte is refused).
  void Restart(std::size_t streams);

  // One chunk, as DownloadStream::Consume: its size when consumed, 0 after the
  // reason went to the sink (and LastBzResult). Keeps the chunk while it needs it.
  std::size_t Consume(ReceivedChunk chunk);

  // The transfer has ended: writes every block that arrived whole and reports the
  // progress. False after a failure was shown (the transfer then counts as failed).
  bool FinishTransfer();

  // The last result in libbz2's terms: BZ_OK, BZ_STREAM_END when the last chunk
  // ended a stream, or why the data was refused.
  int LastBzResult() const { return lastBzResult_; }

  // The most decoded bytes that were held at once, not yet written, since the
  // decoder was made: what the bound on decoded bytes in flight keeps small.
  std::uint64_t PeakDecodedHeld() const { return pool_.PeakDecodedHeld(); }

 private:
  struct Segment {
    bool streamEnd = false;
    std::shared_ptr<const BitBuffer> block;
    int level = 0;
    std::future<DecodedBlock> pending;
    std::optional<DecodedBlock> decoded;
    std::uint64_t heldSize = 0;                // decoded bytes the pool counts as held
    ReceivedChunk chunk;                       // where the segment's end arrived
    std::uint32_t storedCrc = 0;               // stream end: the stream's CRC
    std::uint64_t streamLength = 0;            // stream end: its compressed bytes
    std::size_t streamsLeft = 0;               // stream end: streams expected from it on
    std::uint64_t transfer = 0;                // the transfer in which the block began
  };
  enum class Wait { No, Yes };
  enum class Step { Wrote, NotReady, Stuck, Failed, Empty };

  bool BlockFound(BitBuffer block, int level) override;
  // Whether the blocks in flight leave room for another block of `level`.
  bool RoomForBlock(int level) const;
  // Takes the front's result from its decoder thread.
  void TakeResult(Segment& segment);
  // Drops the segments, releasing their decoded bytes (waits for blocks still
  // being decoded, so that their bytes are counted and released).
  void DropSegments();
  void ReleaseSegment(Segment& segment);
  bool StreamEnded(std::uint32_t stored_crc, std::uint64_t length) override;

  Step WriteFront(Wait wait);
  bool WriteReady(Wait wait);
  bool WriteAll();
  std::size_t Abort();
  std::size_t Refuse(int bz_result);
  std::size_t RefuseStream(BlockSplitter::Stop stop, std::size_t stream_start);
  bool UndecidedEnd() const;
  std::vector<std::uint8_t> ResumeStream();
  const ReceivedChunk& CurrentChunk() const { return chunk_; }
  std::uint64_t WrittenStreamConsumed() const;
  // Shows the received count and the written stream's progress if they changed.
  void ShowProgress();
  // Before a refused chunk: shows the progress after the last chunk accepted.
  void ShowProgressBeforeChunk();

  ProgressReporter& progress_;
  DecodeSink& sink_;
  DecoderPool pool_;
  unsigned maxBlocks_;
  BlockSplitter splitter_;
  std::deque<Segment> segments_;
  unsigned blocksQueued_ = 0;
  std::uint64_t largestBlockOutput_ = 0;  // of the blocks decoded so far; 0 before any
  std::size_t splitStreams_ = 0;      // streams expected from the one the splitter reads on
  std::uint32_t combinedCrc_ = 0;     // of the blocks written in the current stream
  bool wroteSinceReport_ = false;
  bool reportPending_ = false;        // chunks counted but not shown
  std::int64_t lastReport_ = 0;       // performance counter of the last report
  bool acceptedChunk_ = false;        // a chunk of this stage was accepted
  std::uint64_t positionAtChunkEnd_ = 0;  // the splitter's stream bytes after it
  int streamsEndedInChunk_ = 0;    // streams that ended in the chunk being split
  bool stopped_ = false;              // a failure ended the stream: no more data is taken
  int lastBzResult_ = BZ_OK;
  ReceivedChunk chunk_;  // the last chunk fed
  std::uint64_t transfers_ = 0;  // transfers ended (FinishTransfer)
};
