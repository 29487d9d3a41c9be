#include "Platform/ListedPaths.h"

namespace platform {

// Linux writes any name the containment rule lets through.
std::optional<std::string> ListedPathProblem(std::string_view) { return std::nullopt; }

NameCase FileSystemNameCase() { return NameCase::Exact; }

// Linux file systems give no file a second name of their own.
std::optional<std::string> LongNameOfListedPath(std::string_view) { return std::nullopt; }

}  // namespace platform
