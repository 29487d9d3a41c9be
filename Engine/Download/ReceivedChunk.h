#pragma once
// A chunk of a reply as the download stream keeps it: libcurl's buffer lives only
// for its write callback, so the bytes are copied once on arrival into a buffer
// that every holder shares (the writer thread's queue, the block pipeline, a
// block's record of where its end arrived) and that goes with the last of them.
// Never changed once made; any thread.

#include <cstddef>
#include <memory>
#include <string>

using ReceivedChunk = std::shared_ptr<const std::string>;

inline ReceivedChunk CopyReceivedChunk(const char* data, std::size_t size) {
  return std::make_shared<const std::string>(data, size);
}
