#include "Platform/ListedPaths.h"

namespace platform {

std::optional<std::string> ListedPathProblem(std::string_view listed_path) { return WindowsPathProblem(listed_path); }

NameCase FileSystemNameCase() { return NameCase::Ignored; }

}  // namespace platform
