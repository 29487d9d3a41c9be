#pragma once
// Assertions for conditions that cannot fail short of memory exhaustion. A failure
// names the unit, the expression and the line, writes them to standard error and
// aborts the program.

namespace platform {

[[noreturn]] void AssertionFailed(const char* expression, const char* unit, int line);

}  // namespace platform

// LAUNCHER_ASSERT(expression, unit, line): the unit and line are the ones the
// failure report gives, e.g. LAUNCHER_ASSERT(x == 0, "Units\\DownloaderThread", 376).
#define LAUNCHER_ASSERT(expression, unit, line)                    \
  do {                                                             \
    if (!(expression)) ::platform::AssertionFailed(#expression, unit, line); \
  } while (false)
