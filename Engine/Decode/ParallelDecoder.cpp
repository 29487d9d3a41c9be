#include "Engine/Decode/ParallelDecoder.h"

#include <algorithm>
#include <utility>

#include "Platform/Clock.h"
#include "Engine/ProgressReporter.h"

ParallelDecoder::ParallelDecoder(ProgressReporter& progress, DecodeSink& sink, unsigned threads)
    : progress_(progress), sink_(sink), pool_(threads), maxBlocks_(threads * kBlocksPerThread) {}

ParallelDecoder::~ParallelDecoder() = default;

void ParallelDecoder::Restart(std::size_t streams) {
  DropSegments();
  blocksQueued_ = 0;
  combinedCrc_ = 0;
  stopped_ = false;
  wroteSinceReport_ = false;
  reportPending_ = false;
  acceptedChunk_ = false;
  positionAtChunkEnd_ = 0;
  splitStreams_ = streams;
  splitter_.Restart(streams > 0);
}

void ParallelDecoder::TakeResult(Segment& segment) {
  segment.decoded = segment.pending.get();
  segment.heldSize = segment.decoded->output.size();
  largestBlockOutput_ = std::max<std::uint64_t>(largestBlockOutput_, segment.heldSize);
}

void ParallelDecoder::ReleaseSegment(Segment& segment) {
  if (!segment.decoded && segment.pending.valid()) TakeResult(segment);
  pool_.Release(std::exchange(segment.heldSize, 0));
}

void ParallelDecoder::DropSegments() {
  for (Segment& segment : segments_) ReleaseSegment(segment);
  segments_.clear();
}

bool ParallelDecoder::RoomForBlock(int level) const {
  if (blocksQueued_ >= maxBlocks_) return false;
  if (blocksQueued_ == 0) return true;
  // The decoded bytes of a block not yet back are unknown: counted at the largest
  // output seen, or at the most its level allows. Blocks already back count twice
  // (held and estimated), which errs on the side of fewer blocks.
  const std::uint64_t per_block = largestBlockOutput_ != 0 ? largestBlockOutput_ : MaxBlockOutput(level);
  return pool_.DecodedHeld() + (blocksQueued_ + 1ull) * per_block <= kDecodedBytesInFlight;
}

bool ParallelDecoder::BlockFound(BitBuffer block, int level) {
  // Room first: the oldest block is written before another is queued.
  while (!RoomForBlock(level)) {
    const Step step = WriteFront(Wait::Yes);
    if (step == Step::Failed) return false;
    if (step == Step::Stuck || step == Step::Empty) break;  // the front needs this block
  }
  Segment segment;
  segment.block = std::make_shared<const BitBuffer>(std::move(block));
  segment.level = level;
  segment.transfer = transfers_;
  segment.pending = pool_.Decode(segment.block, level);
  segment.chunk = CurrentChunk();
  segments_.push_back(std::move(segment));
  ++blocksQueued_;
  return true;
}

bool ParallelDecoder::StreamEnded(std::uint32_t stored_crc, std::uint64_t length) {
  Segment segment;
  segment.streamEnd = true;
  segment.storedCrc = stored_crc;
  segment.streamLength = length;
  segment.chunk = CurrentChunk();
  segment.streamsLeft = splitStreams_;
  segments_.push_back(std::move(segment));
  ++streamsEndedInChunk_;
  if (splitStreams_ > 0) --splitStreams_;
  splitter_.ExpectAnotherStream(splitStreams_ > 0);
  return true;
}

ParallelDecoder::Step ParallelDecoder::WriteFront(Wait wait) {
  if (segments_.empty()) return Step::Empty;
  if (segments_.front().streamEnd) {
    if (segments_.front().storedCrc != combinedCrc_) {
      lastBzResult_ = BZ_DATA_ERROR;
      sink_.DecodeFailed(BZ_DATA_ERROR, *segments_.front().chunk);
      return Step::Failed;
    }
    combinedCrc_ = 0;
    segments_.pop_front();
    wroteSinceReport_ = true;
    if (!sink_.StreamEnded()) {
      lastBzResult_ = BZ_STREAM_END;
      return Step::Failed;
    }
    return Step::Wrote;
  }
  if (!segments_.front().decoded) {
    Segment& front = segments_.front();
    if (wait == Wait::No && front.pending.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
      return Step::NotReady;
    TakeResult(front);
  }
  // A candidate that does not decode was cut at a false magic: join it with the
  // next candidate of its stream and try again (here; it is rare).
  while (!segments_.front().decoded->valid) {
    if (segments_.size() < 2) return Step::Stuck;
    Segment& front = segments_.front();
    Segment& next = segments_[1];
    // Maybe a false end-of-stream magic: decided when the next stream confirms it.
    if (next.streamEnd && segments_.size() == 2 && splitter_.SuspectEnd()) return Step::Stuck;
    if (next.streamEnd || front.block->Bits() + next.block->Bits() > MaxBlockBits(front.level)) {
      lastBzResult_ = BZ_DATA_ERROR;
      sink_.DecodeFailed(BZ_DATA_ERROR, *front.chunk);
      return Step::Failed;
    }
    auto joined = std::make_shared<BitBuffer>(*front.block);
    joined->Append(*next.block);
    front.decoded = DecodeBlock(*joined, front.level);
    front.block = std::move(joined);
    front.chunk = next.chunk;
    ReleaseSegment(next);
    // Erasing inside a deque moves its elements: no reference survives this.
    segments_.erase(segments_.begin() + 1);
    --blocksQueued_;
  }
  Segment& front = segments_.front();
  const std::string& decoded = front.decoded->output;
  if (!sink_.Decoded(decoded.data(), decoded.size())) {
    lastBzResult_ = BZ_OK;
    return Step::Failed;
  }
  combinedCrc_ = ((combinedCrc_ << 1) | (combinedCrc_ >> 31)) ^ front.decoded->crc;
  ReleaseSegment(front);
  segments_.pop_front();
  --blocksQueued_;
  wroteSinceReport_ = true;
  return Step::Wrote;
}

bool ParallelDecoder::WriteReady(Wait wait) {
  for (;;) {
    switch (WriteFront(wait)) {
      case Step::Failed: return false;
      case Step::Wrote: continue;
      default: return true;
    }
  }
}

bool ParallelDecoder::WriteAll() { return WriteReady(Wait::Yes); }

std::size_t ParallelDecoder::Abort() {
  if (reportPending_) progress_.ChunkReceived(0, WrittenStreamConsumed());  // the chunks before this one
  reportPending_ = false;
  DropSegments();
  blocksQueued_ = 0;
  stopped_ = true;
  wroteSinceReport_ = false;
  return 0;
}

std::size_t ParallelDecoder::Refuse(int bz_result) {
  lastBzResult_ = bz_result;
  sink_.DecodeFailed(bz_result, *chunk_);
  return Abort();
}

std::uint64_t ParallelDecoder::WrittenStreamConsumed() const {
  for (const Segment& segment : segments_)
    if (segment.streamEnd) return segment.streamLength;
  return splitter_.StreamBytes();
}

bool ParallelDecoder::UndecidedEnd() const {
  return segments_.size() == 2 && !segments_[0].streamEnd && segments_[0].decoded && !segments_[0].decoded->valid &&
         segments_[1].streamEnd && splitter_.SuspectEnd();
}

std::vector<std::uint8_t> ParallelDecoder::ResumeStream() {
  splitStreams_ = segments_.back().streamsLeft;
  segments_.pop_back();
  return splitter_.ResumeAfterFalseEnd();
}

void ParallelDecoder::ShowProgressBeforeChunk() {
  reportPending_ = false;
  if (!acceptedChunk_) return;  // nothing was shown in this stage yet
  // The progress after the last chunk accepted; a stream that began in this
  // chunk started its file's bar again at 0.
  progress_.ChunkReceived(0, positionAtChunkEnd_);
  if (streamsEndedInChunk_ > 0 && splitStreams_ > 0) progress_.Record().SetFilePosition(0);
}

std::size_t ParallelDecoder::RefuseStream(BlockSplitter::Stop stop, std::size_t stream_start) {
  ShowProgressBeforeChunk();
  switch (stop) {
    case BlockSplitter::Stop::NotBzip2:
      // Everything before the refused stream has been written; the file stays
      // open for a repeated request.
      lastBzResult_ = BZ_DATA_ERROR_MAGIC;
      sink_.NotBzip2(*chunk_);
      progress_.AddReceived(static_cast<std::int64_t>(stream_start));
      splitter_.Restart(splitStreams_ > 0);
      wroteSinceReport_ = false;  // the refusal's report was the last
      return 0;
    case BlockSplitter::Stop::BadBlockHeader:
    case BlockSplitter::Stop::BlockTooLong: return Refuse(BZ_DATA_ERROR);
    default: return Refuse(BZ_PARAM_ERROR);  // data after the last expected stream
  }
}

std::size_t ParallelDecoder::Consume(ReceivedChunk chunk) {
  chunk_ = std::move(chunk);
  const char* data = chunk_->data();
  const std::size_t size = chunk_->size();
  // After corrupt data the stream is over, as libbz2's ended stream is.
  if (stopped_) return Refuse(BZ_PARAM_ERROR);
  streamsEndedInChunk_ = 0;
  // The chunk; after a false end-of-stream magic, the bytes kept since that magic
  // followed by the chunk's rest. A stream refused among the kept bytes began in
  // an earlier chunk or before the rest: its offset counts as 0 or the rest's.
  const auto* input = reinterpret_cast<const std::uint8_t*>(data);
  std::size_t left = size;
  std::size_t kept = 0;  // leading bytes of input that are not from the chunk
  std::size_t base = 0;  // the chunk offset of input[kept]
  const auto chunk_offset = [&](std::size_t at) { return at < kept ? base : base + (at - kept); };
  std::vector<std::uint8_t> replay;
  for (;;) {
    const BlockSplitter::Stop stop = splitter_.Feed(input, left, *this);
    if (stop == BlockSplitter::Stop::None) break;
    if (stop == BlockSplitter::Stop::SinkStopped) return Abort();
    if (!WriteAll()) return Abort();
    if (!UndecidedEnd()) return RefuseStream(stop, chunk_offset(splitter_.StreamStartInInput()));
    // The end-of-stream magic was a false match inside a block: the stream goes on.
    const std::size_t at = splitter_.StoppedAt();
    const std::size_t rest_offset = chunk_offset(at);
    std::vector<std::uint8_t> again = ResumeStream();
    if (streamsEndedInChunk_ > 0) --streamsEndedInChunk_;  // the false end counted as one
    kept = again.size();
    base = rest_offset;
    again.insert(again.end(), input + at, input + left);
    replay = std::move(again);
    input = replay.data();
    left = replay.size();
  }
  if (!WriteReady(Wait::No)) return Abort();
  lastBzResult_ = splitter_.JustEndedStream() ? BZ_STREAM_END : BZ_OK;
  // Counted at once, shown at most kReportsPerSecond times a second: each report
  // waits for the main thread, which the busy decoder threads delay.
  progress_.AddReceived(static_cast<std::int64_t>(size));
  reportPending_ = true;
  acceptedChunk_ = true;
  positionAtChunkEnd_ = splitter_.StreamBytes();
  const std::int64_t now = platform::ReadPerformanceCounter();
  if (now - lastReport_ >= platform::PerformanceFrequency() / kReportsPerSecond) {
    lastReport_ = now;
    ShowProgress();
  }
  return size;
}

void ParallelDecoder::ShowProgress() {
  if (!reportPending_ && !wroteSinceReport_) return;
  progress_.ChunkReceived(0, WrittenStreamConsumed());
  reportPending_ = false;
  wroteSinceReport_ = false;
}

bool ParallelDecoder::FinishTransfer() {
  const std::uint64_t transfer = transfers_++;
  if (stopped_) return true;  // the failure was shown when it happened
  if (!WriteAll()) {
    Abort();
    return false;
  }
  if (UndecidedEnd() && segments_.back().streamsLeft <= 1 && splitter_.JustEndedStream() &&
      segments_.front().transfer == transfer) {
    // The last stream expected ended with the reply, exactly after its CRC: that
    // end is real, and the block before it is corrupt.
    lastBzResult_ = BZ_DATA_ERROR;
    sink_.DecodeFailed(BZ_DATA_ERROR, *segments_.front().chunk);
    Abort();
    return false;
  }
  if (UndecidedEnd()) {
    // The reply ended after an end-of-stream magic that the block before it does
    // not confirm: the stream goes on in the next transfer, if any.
    const std::vector<std::uint8_t> replay = ResumeStream();
    if (splitter_.Feed(replay.data(), replay.size(), *this) != BlockSplitter::Stop::None) {
      Abort();
      return false;
    }
  }
  ShowProgress();
  return true;
}
