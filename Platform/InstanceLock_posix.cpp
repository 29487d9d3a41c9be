// The instance lock on flock(2): the lock belongs to the open file, and the system
// drops it when the last descriptor of that open file is closed, which process
// exit does. The descriptor is close-on-exec, so started programs (the game, the
// update script) never inherit it.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Platform/InstanceLock.h"

namespace platform {

struct InstanceLock::OpenFile {
  explicit OpenFile(int descriptor) : fd(descriptor) {}
  ~OpenFile() { ::close(fd); }  // closing releases the lock
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd;
};

InstanceLock::InstanceLock(std::unique_ptr<OpenFile> file, InstanceLockState state, int system_error)
    : file_(std::move(file)), state_(state), systemError_(system_error) {}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept = default;
InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept = default;
InstanceLock::~InstanceLock() = default;

InstanceLock InstanceLock::TryTake(const std::string& path) {
  // Read access is enough for flock; a lock file another user created still works.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return InstanceLock(nullptr, InstanceLockState::Failed, errno);
  auto file = std::make_unique<OpenFile>(fd);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return InstanceLock(std::move(file), InstanceLockState::Held, 0);
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return InstanceLock(nullptr, InstanceLockState::HeldElsewhere, 0);
    return InstanceLock(nullptr, InstanceLockState::Failed, errno);
  }
}

std::string InstanceLock::SystemErrorText() const {
  return systemError_ == 0 ? std::string() : std::string(std::strerror(systemError_));
}

}  // namespace platform
