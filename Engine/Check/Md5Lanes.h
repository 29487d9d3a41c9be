#pragma once
// MD5 of several independent messages at once: the check stage reads many files,
// and one MD5 is a chain of dependent steps that leaves most of a core idle. Eight
// messages in the lanes of one vector run eight chains side by side, so a core
// hashes several times as many bytes per second as it does one message at a time.
//
// One object per thread; no shared state.

#include <array>
#include <cstddef>
#include <cstdint>

class Md5Lanes {
 public:
  static constexpr std::size_t kLanes = 8;
  static constexpr std::size_t kBlockSize = 64;
  using Digest = std::array<std::uint8_t, 16>;

  Md5Lanes();

  // Starts a new message in `lane`.
  void Reset(std::size_t lane);
  // Adds `count` whole 64-byte blocks to every lane: `blocks[lane]` points at
  // count x 64 bytes, or is null for a lane that takes nothing (its state is then
  // left as it was).
  void AddBlocks(const std::array<const std::uint8_t*, kLanes>& blocks, std::size_t count);
  // Adds `count` whole blocks to one lane alone, one block after the other (for a
  // lane that is the only one with work left).
  void AddBlocksToLane(std::size_t lane, const std::uint8_t* blocks, std::size_t count);
  // Ends `lane`'s message with its last `tail_size` (< 64) bytes; `total_size` is
  // the message's whole length in bytes. The lane then needs Reset before reuse.
  Digest Finish(std::size_t lane, const std::uint8_t* tail, std::size_t tail_size, std::uint64_t total_size);

 private:
  // The four state words of each lane, word-major: state_[word][lane].
  alignas(32) std::uint32_t state_[4][kLanes];
};
