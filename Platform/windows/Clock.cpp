// The performance counter: QueryPerformanceCounter and its frequency.
#include <windows.h>

#include <utility>

#include "Platform/Clock.h"

namespace platform {
namespace {

std::function<std::int64_t()>& Source() {
  static std::function<std::int64_t()> source;
  return source;
}

}  // namespace

std::int64_t ReadPerformanceCounter() {
  if (Source()) return Source()();
  static const std::int64_t frequency = [] {
    LARGE_INTEGER value{};
    QueryPerformanceFrequency(&value);
    return value.QuadPart > 0 ? value.QuadPart : 1;
  }();
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  // In nanoseconds, as on Linux, so that every caller and test sees one frequency;
  // split so that the multiplication cannot overflow.
  const std::int64_t seconds = now.QuadPart / frequency;
  const std::int64_t rest = now.QuadPart % frequency;
  return seconds * 1'000'000'000 + rest * 1'000'000'000 / frequency;
}

std::int64_t PerformanceFrequency() { return 1'000'000'000; }

ScopedCounterSource::ScopedCounterSource(std::function<std::int64_t()> source)
    : previous_(std::exchange(Source(), std::move(source))) {}

ScopedCounterSource::~ScopedCounterSource() { Source() = std::move(previous_); }

}  // namespace platform
