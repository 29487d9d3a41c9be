#pragma once
// Writing a file that must not exist yet, such as a new private key: created
// exclusively (an existing file or a symbolic link at the path is never opened,
// never replaced), written whole and flushed. Any thread.

#include <span>
#include <string>
#include <cstdint>

namespace platform {

// Who may read the new file.
enum class NewFileReaders { OwnerOnly, Everyone };

// Creates `path` with `bytes`. Returns 0, or the system error code of the step
// that failed (EEXIST when something is already at the path); a file created
// before the failure is removed again.
int WriteNewFile(const std::string& path, std::span<const std::uint8_t> bytes, NewFileReaders readers);

}  // namespace platform
