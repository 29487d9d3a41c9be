// The instance lock on Windows: LockFileEx on the lock file's first byte. The lock
// belongs to the open handle, and the system drops it when the handle closes,
// which process exit does. The handle is not inheritable, so started programs (the
// game, update.bat) never hold it.
#include <windows.h>

#include "Platform/InstanceLock.h"
#include "Platform/SystemError.h"
#include "Platform/windows/Wide.h"

namespace platform {

struct InstanceLock::OpenFile {
  explicit OpenFile(HANDLE handle) : file(handle) {}
  ~OpenFile() { CloseHandle(file); }  // closing releases the lock
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  HANDLE file;
};

InstanceLock::InstanceLock(std::unique_ptr<OpenFile> file, InstanceLockState state, int system_error)
    : file_(std::move(file)), state_(state), systemError_(system_error) {}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept = default;
InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept = default;
InstanceLock::~InstanceLock() = default;

InstanceLock InstanceLock::TryTake(const std::string& path) {
  // Others may open the file too (to look at it or to wait on it); the byte lock
  // decides who holds it.
  // A link or junction at the path is opened itself, never followed, and refused
  // below; a folder cannot be opened without backup semantics and fails here.
  HANDLE handle = CreateFileW(win::FilePath(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return InstanceLock(nullptr, InstanceLockState::Failed, static_cast<int>(GetLastError()));
  }
  auto file = std::make_unique<OpenFile>(handle);
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle, &information)) {
    return InstanceLock(nullptr, InstanceLockState::Failed, static_cast<int>(GetLastError()));
  }
  if ((information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
      GetFileType(handle) != FILE_TYPE_DISK) {
    return InstanceLock(nullptr, InstanceLockState::Failed, ERROR_CANT_ACCESS_FILE);
  }
  OVERLAPPED at{};
  if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    return InstanceLock(std::move(file), InstanceLockState::Held, 0);
  }
  const DWORD error = GetLastError();
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
    return InstanceLock(nullptr, InstanceLockState::HeldElsewhere, 0);
  }
  return InstanceLock(nullptr, InstanceLockState::Failed, static_cast<int>(error));
}

std::string InstanceLock::SystemErrorText() const {
  if (systemError_ == ERROR_CANT_ACCESS_FILE) return "it is a link or no regular file";
  return systemError_ == 0 ? std::string() : SystemErrorFromCode(systemError_).text;
}

}  // namespace platform
