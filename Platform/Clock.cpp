// The counter's shared half: the tests' replaceable source in front of the
// system's counter, and the fixed frequency.
#include "Platform/Clock.h"
#include "Platform/SystemParts.h"

#include <utility>

namespace platform {
namespace {

std::function<std::int64_t()>& Source() {
  static std::function<std::int64_t()> source;
  return source;
}

}  // namespace

std::int64_t ReadPerformanceCounter() {
  if (Source()) return Source()();
  return ReadSystemCounter();
}

std::int64_t PerformanceFrequency() { return 1'000'000'000; }

ScopedCounterSource::ScopedCounterSource(std::function<std::int64_t()> source)
    : previous_(std::exchange(Source(), std::move(source))) {}

ScopedCounterSource::~ScopedCounterSource() { Source() = std::move(previous_); }

}  // namespace platform
