/*
 * Turns a requested or environment-given thread count into the number to use, with 0 standing for
 * the default.
 */
#include "Engine/Decode/DecoderThreads.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "Engine/Check/LocalFileCheck.h"

namespace {

constexpr unsigned kMostThreads = 256;

}  // namespace

unsigned ResolveDecoderThreads(unsigned requested) {
  return requested == 0 ? std::max(1u, LogicalProcessorCount()) : requested;
}

unsigned DecoderThreadsFromEnvironment() {
  const char* value = std::getenv("TARNHOLT_DECODER_JOBS");
  if (value == nullptr) return 0;
  unsigned count = 0;
  const char* end = value + std::strlen(value);
  const auto [stop, error] = std::from_chars(value, end, count);
  // "8x" stops before the end and "300" exceeds the limit, so both give 0.
  if (error != std::errc() || stop != end || count > kMostThreads) return 0;  // not a count: the default
  return count;
}
