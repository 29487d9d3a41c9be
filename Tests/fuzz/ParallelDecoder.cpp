// Feeds the same replies to the download stream's single decoder and to its
// parallel decoder and requires the same outcome (DecoderDifferential.h,
// Agreement::Outcome): the same completed files, current entry, boxes, refusals
// and digest results. The replies are either the fuzzer's bytes as they are, or
// valid bzip2 streams of contents made from them (some of several blocks) with
// the fuzzer's mutations: flipped bytes, a cut, text between streams, a repeated
// request.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "Framework/MainThread.h"
#include "Tests/support/DecoderDifferential.h"

namespace {

using testing_support::CompressAtLevel;
using testing_support::DecoderRun;

// A content made from `seed` bytes: short, or repeated with a counter to about
// `length` bytes so that small block sizes give several blocks.
std::string Content(const std::string& seed, std::size_t length) {
  if (length <= seed.size()) return seed.substr(0, length);
  std::string text;
  for (unsigned i = 0; text.size() < length; ++i) text += seed + std::to_string(i);
  text.resize(length);
  return text;
}

DecoderRun MakeRun(FuzzedDataProvider& input) {
  DecoderRun run;
  // Each chunk repaints the bars: tiny chunks now and then.
  run.chunkSize = input.ConsumeIntegralInRange(0, 7) == 0 ? input.ConsumeIntegralInRange<std::size_t>(1, 64)
                                                          : input.ConsumeIntegralInRange<std::size_t>(256, 70'000);
  if (input.ConsumeIntegralInRange(0, 7) == 0) {
    // Raw bytes for a list of two entries.
    run.list.emplace_back(false, false, "a.dat", testing_support::Md5HexOf("a"), 100, 0);
    run.list.emplace_back(false, false, "b.dat", testing_support::Md5HexOf("b"), 100, 0);
    run.list.emplace_back();
    run.transfers.push_back(input.ConsumeRemainingBytesAsString());
    return run;
  }
  const int entries = input.ConsumeIntegralInRange(1, 3);
  std::vector<std::string> streams;
  for (int i = 0; i < entries; ++i) {
    const std::string seed = input.ConsumeRandomLengthString(64);
    const std::size_t length = input.ConsumeIntegralInRange(0, 5) == 0
                                   ? input.ConsumeIntegralInRange<std::size_t>(100'000, 260'000)
                                   : input.ConsumeIntegralInRange<std::size_t>(0, 3'000);
    const std::string content = Content(seed, length);
    const int level = input.ConsumeIntegralInRange(1, 9);
    streams.push_back(CompressAtLevel(content, level));
    const bool wrong_digest = input.ConsumeIntegralInRange(0, 15) == 0;
    run.list.emplace_back(false, false, "f" + std::to_string(i) + ".dat",
                          testing_support::Md5HexOf(wrong_digest ? content + "!" : content), streams.back().size(), 0);
  }
  run.list.emplace_back();
  std::string reply;
  for (const std::string& stream : streams) {
    reply += stream;
    if (input.ConsumeIntegralInRange(0, 9) == 0) reply += "Missing f.dat.bz2";
  }
  const int flips = input.ConsumeIntegralInRange(0, 3);
  for (int i = 0; i < flips && !reply.empty(); ++i) {
    const auto at = input.ConsumeIntegralInRange<std::size_t>(0, reply.size() - 1);
    reply[at] = static_cast<char>(reply[at] ^ input.ConsumeIntegralInRange(1, 255));
  }
  if (input.ConsumeIntegralInRange(0, 3) == 0 && !reply.empty())
    reply.resize(input.ConsumeIntegralInRange<std::size_t>(0, reply.size() - 1));
  run.transfers.push_back(reply);
  // A repeated request after a refusal: the streams from the second entry on.
  if (input.ConsumeBool() && streams.size() > 1) {
    std::string rest;
    for (std::size_t i = 1; i < streams.size(); ++i) rest += streams[i];
    run.transfers.push_back(rest);
  }
  return run;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::MainThreadQueue::Instance().BindToCurrentThread();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const DecoderRun run = MakeRun(input);
  const auto single = testing_support::RunDecoder(run, 1);
  const auto parallel = testing_support::RunDecoder(run, 2);
  const std::string differences =
      testing_support::Differences(single, parallel, run.list, testing_support::Agreement::Outcome);
  if (!differences.empty()) {
    std::fprintf(stderr, "the decoders disagree: %s\n", differences.c_str());
    std::abort();
  }
  return 0;
}
