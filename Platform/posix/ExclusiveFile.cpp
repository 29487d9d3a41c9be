#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "Platform/ExclusiveFile.h"

namespace platform {

int WriteNewFile(const std::string& path, std::span<const std::uint8_t> bytes, NewFileReaders readers) {
  // O_EXCL also refuses a symbolic link at the path, dangling or not. The mode is
  // given at creation, so a private file is never readable by others, even briefly.
  const mode_t mode = readers == NewFileReaders::OwnerOnly ? 0600 : 0644;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return errno;
  std::size_t done = 0;
  int error = 0;
  while (done < bytes.size() && error == 0) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno != EINTR) error = errno;
    if (written > 0) done += static_cast<std::size_t>(written);
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) ::unlink(path.c_str());
  return error;
}

}  // namespace platform
