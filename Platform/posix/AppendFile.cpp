#include "Platform/AppendFile.h"

namespace platform {

// "e": close-on-exec, so the descriptor does not travel into started programs.
std::FILE* OpenFileForAppending(const std::string& path) { return std::fopen(path.c_str(), "abe"); }

}  // namespace platform
