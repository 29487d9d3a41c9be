// The performance counter: QueryPerformanceCounter and its frequency.
#include <windows.h>

#include "Platform/Clock.h"
#include "Platform/SystemParts.h"

namespace platform {

std::int64_t ReadSystemCounter() {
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

}  // namespace platform
