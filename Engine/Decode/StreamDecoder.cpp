#include "Engine/Decode/StreamDecoder.h"

#include "Framework/Assert.h"

namespace {

constexpr const char* kUnit = "Units\\DownloaderThread";

}  // namespace

StreamDecoder::StreamDecoder() {
  stream_.bzalloc = nullptr;
  stream_.bzfree = nullptr;
  stream_.opaque = nullptr;
  if (!digest_.Valid()) platform::AssertionFailed("EVP_MD_CTX_new() != nullptr", kUnit, 0);
}

StreamDecoder::~StreamDecoder() { EndDecompressor(); }

void StreamDecoder::Start(int digest_line, int decompressor_line) {
  if (!digest_.Restart())
    platform::AssertionFailed("MD5_Init(&c) == 1", kUnit, digest_line);
  // A stream that a failed transfer left unfinished is released, not leaked.
  EndDecompressor();
  if (!RestartDecompressor())
    platform::AssertionFailed("BZ2_bzDecompressInit(&strm, 0, 0) == BZ_OK", kUnit, decompressor_line);
}

void StreamDecoder::EndDecompressor() {
  if (!active_) return;
  // BZ2_bzDecompressEnd only fails for a stream that is not initialised, which
  // active_ rules out; its result is ignored on purpose.
  BZ2_bzDecompressEnd(&stream_);
  active_ = false;
}

bool StreamDecoder::RestartDecompressor() {
  if (active_) return true;
  // BZ2_bzDecompressInit leaves next_in and avail_in alone, so the rest of the
  // current chunk goes on into the new stream.
  active_ = BZ2_bzDecompressInit(&stream_, 0, 0) == BZ_OK;
  return active_;
}

void StreamDecoder::SetInput(const char* data, unsigned size) {
  stream_.next_in = const_cast<char*>(data);
  stream_.avail_in = size;
}

int StreamDecoder::Decompress(char* output, unsigned capacity, unsigned& produced) {
  stream_.next_out = output;
  stream_.avail_out = capacity;
  // With no active stream bzip2 answers BZ_PARAM_ERROR (its state is null), which
  // is how data after the last expected stream is recognised.
  const int result = BZ2_bzDecompress(&stream_);
  produced = capacity - stream_.avail_out;
  return result;
}

std::uint64_t StreamDecoder::ConsumedInStream() const {
  return (static_cast<std::uint64_t>(stream_.total_in_hi32) << 32) | stream_.total_in_lo32;
}

void StreamDecoder::Digest(const char* data, std::size_t size, int line) {
  if (!digest_.Update(data, size))
    platform::AssertionFailed("MD5_Update(&c, buffer, sizeof(buffer) - strm.avail_out) == 1", kUnit, line);
}

std::array<std::uint8_t, 16> StreamDecoder::FinishDigest(int line) {
  std::array<std::uint8_t, 16> result{};
  if (!digest_.Finish(result))
    platform::AssertionFailed("MD5_Final(md, &c) == 1", kUnit, line);
  return result;
}
