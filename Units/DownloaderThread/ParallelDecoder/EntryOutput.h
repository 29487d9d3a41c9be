#pragma once
// What the parallel decoder hands its decoded bytes to: the streaming transfer's
// one writer, which digests and writes the current entry's file, completes an
// entry when its stream ends, and shows the boxes. Run's thread only.

#include <string>

class EntryOutput {
 public:
  // Digests and writes one step (at most 64 KiB) of the current entry's content.
  // False after the write failure box.
  virtual bool WriteDecoded(const char* data, unsigned size) = 0;
  // The current entry's stream has ended: finish and compare the digest, close the
  // file, move to the next entry and open its file. False after a box.
  virtual bool EndOfStream() = 0;
  // Corrupt data: closes the file and shows `chunk` as text with the caption
  // "BZ_Error: " and `bz_result`.
  virtual void ShowDecodeFailure(int bz_result, const std::string& chunk) = 0;

 protected:
  ~EntryOutput() = default;
};
