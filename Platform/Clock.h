#pragma once
// The monotonic performance counter in nanoseconds (CLOCK_MONOTONIC on Linux,
// QueryPerformanceCounter scaled on Windows), so the frequency is 1e9 counts per
// second. Tests may replace the source.

#include <cstdint>
#include <functional>

namespace platform {

// Current counter value. Any thread.
std::int64_t ReadPerformanceCounter();

// Counts per second (always 1,000,000,000).
std::int64_t PerformanceFrequency();

// Test helper: while alive, ReadPerformanceCounter returns what `source` returns.
class ScopedCounterSource {
 public:
  explicit ScopedCounterSource(std::function<std::int64_t()> source);
  ~ScopedCounterSource();
  ScopedCounterSource(const ScopedCounterSource&) = delete;
  ScopedCounterSource& operator=(const ScopedCounterSource&) = delete;

 private:
  std::function<std::int64_t()> previous_;
};

}  // namespace platform
