// The instance lock on flock(2): the lock belongs to the open file, and the system
// drops it when the last descriptor of that open file is closed, which process
// exit does. The descriptor is close-on-exec, so started programs (the game, the
// update script) never inherit it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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
  // O_NOFOLLOW: a link at the path (even one to nothing, which O_CREAT would
  // create) fails with ELOOP. O_NONBLOCK: opening a FIFO would wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return InstanceLock(nullptr, InstanceLockState::Failed, errno);
  auto file = std::make_unique<OpenFile>(fd);
  struct stat info{};
  if (::fstat(fd, &info) != 0) return InstanceLock(nullptr, InstanceLockState::Failed, errno);
  // A lock on a FIFO or a device says nothing to another launcher that opens it.
  if (!S_ISREG(info.st_mode)) return InstanceLock(nullptr, InstanceLockState::Failed, S_ISDIR(info.st_mode) ? EISDIR : ENODEV);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return InstanceLock(std::move(file), InstanceLockState::Held, 0);
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return InstanceLock(nullptr, InstanceLockState::HeldElsewhere, 0);
    return InstanceLock(nullptr, InstanceLockState::Failed, errno);
  }
}

std::string InstanceLock::SystemErrorText() const {
  switch (systemError_) {
    case 0: return std::string();
    case ELOOP: return "it is a symbolic link";
    case EISDIR: return "it is a folder";
    case ENODEV: return "it is not a regular file";
    default: return std::string(std::strerror(systemError_));
  }
}

}  // namespace platform
