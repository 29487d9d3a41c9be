#pragma once
// Hashes several files at once on one thread, one file per lane of Md5Lanes, each
// read in blocks of 64 KiB: the check stage's workers keep their lanes filled with
// the entries they take, so a core digests several files in the time one took.
//
// One object per worker thread; not shared.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Files.h"
#include "Engine/Check/Md5Lanes.h"

class FileHashLanes {
 public:
  // A file whose digest is known: the caller's tag and whether the MD5 of its
  // content equals the one it was added with.
  struct Result {
    std::size_t tag = 0;
    bool matches = false;
  };

  FileHashLanes();

  bool HasFreeLane() const;
  bool Empty() const;

  // Opens the file at `path` (a native path) in a free lane, to be compared with
  // `expected`. When it cannot be opened, shows FileMd5's box (the path, the error
  // code as caption) and returns a result that does not match at once. HasFreeLane
  // must be true.
  std::optional<Result> Add(const std::string& path, const Md5Lanes::Digest& expected, std::size_t tag);

  // Reads and digests the lanes' files a step further; returns the files that
  // ended in this step (possibly none). A read error ends a file's digest where it
  // happened, as FileMd5 does. Throws nothing.
  std::vector<Result> Step();

 private:
  struct Lane {
    bool busy = false;
    bool ended = false;  // the file has no more bytes to read
    std::size_t tag = 0;
    Md5Lanes::Digest expected{};
    platform::FileHandle file;
    std::uint64_t hashed = 0;  // bytes already given to the digest
    std::size_t begin = 0;     // unhashed bytes of the buffer: [begin, end)
    std::size_t end = 0;
    std::unique_ptr<std::uint8_t[]> buffer;
  };

  // Reads more of the lane's file once fewer than a block's bytes are waiting.
  static void Refill(Lane& lane);
  Result FinishLane(std::size_t index);

  Md5Lanes digests_;
  std::array<Lane, Md5Lanes::kLanes> lanes_;
};
