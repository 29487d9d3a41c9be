#pragma once
// Writing a launcher's resource bundle together with a change to its executable
// image (a Windows executable's own resources, rewritten in place): one write, so
// that a refused change leaves the file as it was. Main thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Framework/Resources.h"

namespace platform {

// Changes the executable image (the file without its bundle and signature) in
// place; throws to refuse.
using ExecutableEdit = std::function<void(std::vector<std::uint8_t>& executable)>;

// ReplaceBundleInFile (Framework/Resources.h) that first lets `edit_executable`,
// when given, change the executable image; what it throws ends the call with the
// file untouched.
std::string ReplaceBundleAndExecutable(const std::string& path, const ResourceBundle& bundle,
                                       ReadOnlyTarget read_only, const ExecutableEdit& edit_executable);

}  // namespace platform
