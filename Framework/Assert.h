#pragma once
// Assertions for conditions that cannot fail short of memory exhaustion. A failure
// names the unit, the expression and the line, writes them to standard error and
// aborts the program. The engine names its places in one table of sites
// (Engine/AssertionSites.h).

namespace platform {

[[noreturn]] void AssertionFailed(const char* expression, const char* unit, int line);

}  // namespace platform
