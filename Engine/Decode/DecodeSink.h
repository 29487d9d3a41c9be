#pragma once
// Where a download decoder hands what it finds in the compressed bytes: decoded
// blocks in the order of the data, the end of each stream, and the reasons the data
// was refused. The decoder knows nothing of entries, files or boxes; the sink (the
// download stream) writes, completes entries and shows or records the failures.
// Called only on the thread that feeds the decoder (with the parallel decoder, the
// download stream's writer thread).

#include <cstddef>
#include <string_view>

class DecodeSink {
 public:
  // Decoded bytes of the current stream, in order (a whole block at a time from the
  // parallel decoder). False after the sink showed why it cannot take them.
  virtual bool Decoded(const char* data, std::size_t size) = 0;
  // The current stream has ended and everything it decoded was handed over. False
  // after the sink showed a failure.
  virtual bool StreamEnded() = 0;
  // Corrupt data, or data after the last expected stream: `bz_result` is libbz2's
  // result, `chunk` the received chunk to show.
  virtual void DecodeFailed(int bz_result, std::string_view chunk) = 0;
  // Bytes that are not bzip2 data where a stream should begin (an error page):
  // `chunk` is the received chunk they arrived in.
  virtual void NotBzip2(std::string_view chunk) = 0;

 protected:
  ~DecodeSink() = default;
};
