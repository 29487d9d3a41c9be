#include "Platform/Clock.h"

#include <time.h>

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
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::int64_t PerformanceFrequency() { return 1'000'000'000; }

ScopedCounterSource::ScopedCounterSource(std::function<std::int64_t()> source)
    : previous_(std::exchange(Source(), std::move(source))) {}

ScopedCounterSource::~ScopedCounterSource() { Source() = std::move(previous_); }

}  // namespace platform
