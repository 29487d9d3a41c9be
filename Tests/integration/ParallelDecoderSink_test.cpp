// The block pipeline on its own, with blocks decoded on the feeding thread and on
// decoder threads: it is fed compressed bytes and what it hands
// its sink (decoded bytes, stream ends, refusals) is recorded, with no download
// stream, files or boxes behind it.
#include <gtest/gtest.h>

#include <bzlib.h>

#include <string>
#include <string_view>
#include <vector>

#include "Tests/support/Bzip2Data.h"
#include "Tests/support/DownloadStreamRun.h"
#include "Engine/Decode/DecodeSink.h"
#include "Engine/Decode/ParallelDecoder.h"

namespace {

using testing_support::CompressAtLevel;
using testing_support::VariedContent;

// Keeps each stream's decoded bytes and every refusal, in the order they came.
class RecordingSink final : public DecodeSink {
 public:
  std::vector<std::string> ended;  // the decoded bytes of each stream that ended
  std::string current;             // decoded bytes of the stream not yet ended
  std::vector<int> failures;       // bz results of DecodeFailed
  std::vector<std::string> notBzip2;

  bool Decoded(const char* data, std::size_t size) override {
    current.append(data, size);
    return true;
  }
  bool StreamEnded() override {
    ended.push_back(std::exchange(current, {}));
    return true;
  }
  void DecodeFailed(int bz_result, std::string_view) override { failures.push_back(bz_result); }
  void NotBzip2(std::string_view chunk) override { notBzip2.emplace_back(chunk); }
};

// Feeds `data` in chunks of `chunk`; false when a chunk was refused.
bool Feed(ParallelDecoder& decoder, const std::string& data, std::size_t chunk) {
  for (std::size_t at = 0; at < data.size(); at += chunk) {
    const std::size_t size = std::min(chunk, data.size() - at);
    if (decoder.Consume(CopyReceivedChunk(data.data() + at, size)) != size) return false;
  }
  return decoder.FinishTransfer();
}

TEST(ParallelDecoderSinkTest, HandsEachStreamAndEachRefusalToTheSink) {
  const std::string first = VariedContent(350'000, 1);  // several blocks at level 1
  const std::string second = VariedContent(20'000, 2);
  const std::string both = CompressAtLevel(first, 1) + CompressAtLevel(second, 1);
  std::string corrupt = CompressAtLevel(first, 1);
  corrupt[2'000] ^= 0x10;  // in the first of its blocks
  // A stream follows, so the corrupt block cannot be taken for one still arriving.
  corrupt += CompressAtLevel(second, 1);
  struct Case {
    const char* name;
    std::size_t streams;  // expected by the decoder
    std::string data;
    bool accepted;
    std::vector<std::string> ended;
    std::vector<int> failures;
    std::vector<std::string> notBzip2;
  };
  const Case cases[] = {
      {"two streams back to back", 2, both, true, {first, second}, {}, {}},
      {"a stream more than expected", 1, both, false, {first}, {BZ_PARAM_ERROR}, {}},
      {"text where a stream should begin", 1, "Missing", false, {}, {}, {"Missing"}},
      {"a corrupt block", 2, corrupt, false, {}, {BZ_DATA_ERROR}, {}},
  };
  testing_support::QuietProgress progress;
  for (const Case& c : cases) {
    for (const std::size_t chunk : {std::size_t{1'000}, std::size_t{1} << 20})
    for (const unsigned jobs : {1u, 3u}) {
      SCOPED_TRACE(std::string(c.name) + ", chunks of " + std::to_string(chunk) + ", jobs " + std::to_string(jobs));
      RecordingSink sink;
      ParallelDecoder decoder(progress.Reporter(), sink, jobs);
      decoder.Restart(c.streams);
      progress.Reporter().ResetReceivedCount();
      EXPECT_EQ(Feed(decoder, c.data, chunk), c.accepted);
      EXPECT_EQ(sink.ended, c.ended);
      EXPECT_EQ(sink.failures, c.failures);
      EXPECT_EQ(sink.notBzip2, c.notBzip2);
    }
  }
}

}  // namespace
