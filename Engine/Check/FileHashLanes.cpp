// Feeding files to the MD5 lanes.
#include "Engine/Check/FileHashLanes.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Framework/MessageBox.h"

namespace {

constexpr std::size_t kReadBlockSize = 65'536;
// A read block plus the part of a block left over from the previous read.
constexpr std::size_t kBufferSize = kReadBlockSize + Md5Lanes::kBlockSize;

}  // namespace

// Buffers are allocated once here and reused for each file a lane takes later.
FileHashLanes::FileHashLanes() {
  for (Lane& lane : lanes_) lane.buffer = std::make_unique<std::uint8_t[]>(kBufferSize);
}

bool FileHashLanes::HasFreeLane() const {
  return std::any_of(lanes_.begin(), lanes_.end(), [](const Lane& lane) { return !lane.busy; });
}

bool FileHashLanes::Empty() const {
  return std::none_of(lanes_.begin(), lanes_.end(), [](const Lane& lane) { return lane.busy; });
}

std::optional<FileHashLanes::Result> FileHashLanes::Add(const std::string& path, const Md5Lanes::Digest& expected,
                                                        std::size_t tag) {
  // Opened before a lane is chosen, so a failure leaves the lanes untouched.
  platform::FileHandle file = platform::FileHandle::OpenForRead(path);
  if (!file.Valid()) {
    platform::ShowMessageBox(path, file.Error().CodeText(), platform::MessageIcon::None);
    return Result{tag, false};
  }
  const auto free = std::find_if(lanes_.begin(), lanes_.end(), [](const Lane& lane) { return !lane.busy; });
  Lane& lane = *free;
  lane.busy = true;
  lane.ended = false;
  lane.tag = tag;
  lane.expected = expected;
  lane.file = std::move(file);
  lane.hashed = 0;
  lane.begin = lane.end = 0;
  // A lane and its digest state share one index; without the reset the new file would continue the
  // previous file's digest.
  digests_.Reset(static_cast<std::size_t>(free - lanes_.begin()));
  return std::nullopt;
}

void FileHashLanes::Refill(Lane& lane) {
  if (lane.ended || lane.end - lane.begin >= Md5Lanes::kBlockSize) return;
  // The part of a block left over moves to the front; one read fills the rest.
  std::memmove(lane.buffer.get(), lane.buffer.get() + lane.begin, lane.end - lane.begin);
  // The end is shifted while begin still holds the old offset: begin 65536 and end 65546 become 0
  // and 10.
  lane.end -= lane.begin;
  lane.begin = 0;
  // Less than one block is left over at this point, so a full read always fits in the buffer.
  const auto count = lane.file.Read(lane.buffer.get() + lane.end, kReadBlockSize);
  if (!count || *count == 0) {
    lane.ended = true;
    return;
  }
  lane.end += *count;
}

FileHashLanes::Result FileHashLanes::FinishLane(std::size_t index) {
  Lane& lane = lanes_[index];
  const std::size_t whole = (lane.end - lane.begin) / Md5Lanes::kBlockSize;
  digests_.AddBlocksToLane(index, lane.buffer.get() + lane.begin, whole);
  lane.begin += whole * Md5Lanes::kBlockSize;
  lane.hashed += whole * Md5Lanes::kBlockSize;
  const std::size_t tail = lane.end - lane.begin;
  // MD5's padding includes the message length, so the total goes along with the tail. A 130-byte
  // file ends with 128 bytes hashed, a tail of 2 and a total of 130.
  const Md5Lanes::Digest digest = digests_.Finish(index, lane.buffer.get() + lane.begin, tail, lane.hashed + tail);
  lane.busy = false;
  lane.file = platform::FileHandle();
  return Result{lane.tag, digest == lane.expected};
}

// Each busy lane is first refilled or finished, then the lanes still going hash an equal number of
// blocks. The end of a file shows up as a read that brings nothing, so even a one-byte file needs
// two calls.
std::vector<FileHashLanes::Result> FileHashLanes::Step() {
  std::vector<Result> ended;
  std::size_t blocks = std::numeric_limits<std::size_t>::max();
  std::size_t working = 0;
  std::size_t last_working = 0;
  for (std::size_t index = 0; index < lanes_.size(); ++index) {
    Lane& lane = lanes_[index];
    if (!lane.busy) continue;
    Refill(lane);
    if (lane.ended) {
      ended.push_back(FinishLane(index));
      continue;
    }
    // Lanes advance together, so the shortest decides: with 1024 and 3 blocks waiting, both hash 3
    // and the first keeps 1021. A short read of less than a block makes this 0; nothing is hashed
    // then, and the next call reads more.
    blocks = std::min(blocks, (lane.end - lane.begin) / Md5Lanes::kBlockSize);
    ++working;
    last_working = index;
  }
  // Without a working lane, blocks still holds its huge starting value and must not be used.
  if (working == 0) return ended;

  if (working == 1) {
    // A lane alone goes faster one block at a time than in a vector of idle lanes.
    Lane& lane = lanes_[last_working];
    blocks = (lane.end - lane.begin) / Md5Lanes::kBlockSize;
    digests_.AddBlocksToLane(last_working, lane.buffer.get() + lane.begin, blocks);
  } else {
    std::array<const std::uint8_t*, Md5Lanes::kLanes> pointers{};
    for (std::size_t index = 0; index < lanes_.size(); ++index) {
      if (lanes_[index].busy) pointers[index] = lanes_[index].buffer.get() + lanes_[index].begin;
    }
    digests_.AddBlocks(pointers, blocks);
  }
  // Lanes finished in this call are no longer busy, so just those that were hashed move forward.
  for (Lane& lane : lanes_) {
    if (!lane.busy) continue;
    lane.begin += blocks * Md5Lanes::kBlockSize;
    lane.hashed += blocks * Md5Lanes::kBlockSize;
  }
  return ended;
}
