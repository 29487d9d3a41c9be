// Feeds a reply to the download stream (the block pipeline) and checks what it
// leaves against libbz2's streaming decoder, the reference: every file it
// completes is the reference's decoding of that stream; a reply that the
// reference decodes whole into the listed streams completes the stage without a
// box; and one job and two leave the same files and stop at the same entry.
//
// Input: a control byte, then the reply. Control: bits 0-2 pick the chunk size
// (1, 7, 64, 512, 4 KiB, 16 KiB, 64 KiB, the whole reply), bits 3-4 the number of
// listed entries minus one (1 to 4). Each entry lists the digest of what the
// reference decodes from its stream (of nothing where it refuses the stream).

#include <bzlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Framework/MainThread.h"
#include "Tests/support/DownloadStreamRun.h"

namespace {

using testing_support::DecoderRun;

// What libbz2 makes of a chain of streams: the content of each stream it decoded
// whole, in order, and whether it then stopped at a refusal (corrupt or foreign
// bytes) rather than at the end of the data or inside a stream.
struct Reference {
  std::vector<std::string> streams;
  bool refused = false;
  bool cut = false;  // the data ended inside a stream
};

Reference DecodeWithLibbz2(const std::string& reply) {
  Reference reference;
  std::size_t at = 0;
  while (at < reply.size()) {
    bz_stream stream{};
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) std::abort();
    stream.next_in = const_cast<char*>(reply.data() + at);
    stream.avail_in = static_cast<unsigned>(reply.size() - at);
    std::string content;
    char buffer[65'536];
    int result = BZ_OK;
    while (result == BZ_OK) {
      stream.next_out = buffer;
      stream.avail_out = sizeof buffer;
      result = BZ2_bzDecompress(&stream);
      content.append(buffer, sizeof buffer - stream.avail_out);
      if (result == BZ_OK && stream.avail_in == 0 && stream.avail_out != 0) break;  // needs more data
    }
    at = reply.size() - stream.avail_in;
    BZ2_bzDecompressEnd(&stream);
    if (result == BZ_STREAM_END) {
      reference.streams.push_back(std::move(content));
      continue;
    }
    if (result == BZ_OK) reference.cut = true;
    else reference.refused = true;
    break;
  }
  return reference;
}

[[noreturn]] void Disagree(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "the pipeline and libbz2 disagree: %s %s\n", what, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::MainThreadQueue::Instance().BindToCurrentThread();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const unsigned control = data[0];
  const std::string reply(reinterpret_cast<const char*>(data + 1), size - 1);
  static constexpr std::size_t kChunkSizes[] = {1, 7, 64, 512, 4'096, 16'384, 65'536, 0};
  std::size_t chunk_size = kChunkSizes[control & 7];
  if (chunk_size == 0) chunk_size = reply.empty() ? 1 : reply.size();
  // Tiny chunks repaint the bars for each: only for small replies.
  if (reply.size() / chunk_size > 4'000) return 0;
  const std::size_t listed = 1 + ((control >> 3) & 3);

  const Reference reference = DecodeWithLibbz2(reply);
  DecoderRun run;
  run.chunkSize = chunk_size;
  for (std::size_t i = 0; i < listed; ++i) {
    const std::string content = i < reference.streams.size() ? reference.streams[i] : std::string();
    run.list.emplace_back(false, false, "f" + std::to_string(i) + ".dat", testing_support::Md5HexOf(content), 100, 0);
  }
  run.list.emplace_back();
  run.transfers.push_back(reply);

  const auto one = testing_support::RunDecoder(run, 1);
  const auto two = testing_support::RunDecoder(run, 2);
  if (one.files != two.files) Disagree("one job and two leave different files");
  if (one.currentEntry != two.currentEntry) Disagree("one job and two stop at different entries");

  for (const auto& [name, bytes] : one.files) {
    const std::size_t index = std::stoul(name.substr(1));
    if (index >= reference.streams.size()) Disagree("a file libbz2 did not decode:", name);
    if (bytes != reference.streams[index]) Disagree("the content of", name);
  }
  // The reference decodes the reply whole into exactly the listed streams.
  if (!reference.refused && !reference.cut && reference.streams.size() == listed) {
    if (!one.StageComplete() || one.currentEntry != static_cast<std::ptrdiff_t>(listed))
      Disagree("a reply libbz2 decodes whole was not completed");
    if (!one.boxes.empty()) Disagree("a box for a reply libbz2 decodes whole:", one.boxes[0].caption);
  }
  return 0;
}
