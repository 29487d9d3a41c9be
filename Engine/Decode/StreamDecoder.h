#pragma once
// The decompressor and the digest of the streaming transfer: one bzip2 stream and
// one MD5 context for the file being written.
//
// One owner, the update run; used only on the run's thread. Whatever a run leaves
// behind (a stream cut short by a failed transfer or an exception) is released
// with its owner, and a new stream started over an unfinished one releases the
// old state first, so nothing leaks from one stage or run into the next.
//
// MD5 goes through the platform's digest; the assertion texts keep the names the
// failure reports give.

#include <bzlib.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "Platform/Digest.h"

class StreamDecoder {
 public:
  // Default bzip2 allocator (callbacks and opaque null); asserts that the digest
  // context could be allocated.
  StreamDecoder();
  ~StreamDecoder();
  StreamDecoder(const StreamDecoder&) = delete;
  StreamDecoder& operator=(const StreamDecoder&) = delete;

  // Starts the digest and a new bzip2 stream, keeping the pending input. An
  // unfinished stream is ended first. A failure is an assertion naming
  // `digest_line` or `decompressor_line` of Units\DownloaderThread.
  void Start(int digest_line, int decompressor_line);
  // Ends the bzip2 stream (nothing happens when none is active).
  void EndDecompressor();
  // Starts a new bzip2 stream after EndDecompressor; false when bzip2 refuses.
  bool RestartDecompressor();
  bool DecompressorActive() const { return active_; }

  // Input of the next Decompress calls; the bytes must live until they are used.
  void SetInput(const char* data, unsigned size);
  unsigned InputLeft() const { return stream_.avail_in; }
  // One BZ2_bzDecompress call into `output`; `produced` receives the bytes written
  // there. Returns bzip2's result (BZ_PARAM_ERROR when no stream is active).
  int Decompress(char* output, unsigned capacity, unsigned& produced);
  // Compressed bytes the current stream has consumed since it began.
  std::uint64_t ConsumedInStream() const;

  // Adds bytes to the digest; asserts with `line` on failure.
  void Digest(const char* data, std::size_t size, int line);
  // Finishes the digest; asserts with `line` on failure.
  std::array<std::uint8_t, 16> FinishDigest(int line);

 private:
  bz_stream stream_{};
  platform::Digest digest_{platform::DigestAlgorithm::Md5};
  bool active_ = false;
};
