/*
 * Path helpers and file access built directly on POSIX calls. The path functions work on text
 * alone and split at the last "/", while the existence checks ask the file system. The open
 * functions each turn a descriptor into a FileHandle that also carries the errno of a failed open.
 * Reads, writes and Close then record later failures in that same handle. Descriptors are opened
 * close-on-exec, so started programs do not inherit them.
 */
#include "Platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

#include "Platform/SafeWrite.h"
#include "Platform/SystemParts.h"

namespace platform {

std::string NativePath(std::string_view listed_path) {
  std::string path(listed_path);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

char NativeSeparator() { return '/'; }

// Adds a separator only where one is missing: "a" and "a/" with "b" both give "a/b". An empty
// folder gives plain "b", not "/b", which would point at the root.
std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '/') path += '/';
  return path.append(name);
}

// Keeps the trailing slash: "a/b/c.txt" gives "a/b/", and "c.txt" gives an empty string.
std::string ParentFolder(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

// True for folders too. stat follows links, so a link to nothing counts as absent.
bool FileExists(const std::string& path) {
  struct stat info{};
  return ::stat(path.c_str(), &info) == 0;
}

bool DirectoryExists(const std::string& path) {
  struct stat info{};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

FileHandle FileHandle::CreateForWrite(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  return FileHandle(fd < 0 ? kClosed : fd, fd < 0 ? errno : 0);
}

FileHandle FileHandle::CreateNew(const std::string& path) {
  // O_EXCL makes the open fail with EEXIST when the name is already taken, even by a link to
  // nothing.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  return FileHandle(fd, fd < 0 ? errno : 0);
}

FileHandle FileHandle::OpenForAppend(const std::string& path) {
  // Without O_CREAT a missing file is an error, not a new file.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  return FileHandle(fd, fd < 0 ? errno : 0);
}

FileHandle FileHandle::OpenForRead(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    // Opening a folder succeeds on POSIX; reading it would not. Refuse it here,
    // as the Windows call does.
    struct stat info{};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
      ::close(fd);
      return FileHandle(kClosed, EISDIR);
    }
  }
  return FileHandle(fd < 0 ? kClosed : fd, fd < 0 ? errno : 0);
}

// Returns the bytes written; fewer than `size` means a failure, with its code in error_. If 6 of
// 10 bytes go out first, the next call sends the remaining 4 from offset 6.
std::size_t FileHandle::Write(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = ::write(static_cast<int>(native_), bytes + written, size - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      break;
    }
    // A zero result sets no errno and would repeat forever, so it is reported as a full disk.
    if (n == 0) {
      error_ = ENOSPC;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  return written;
}

ErrorOr<std::size_t> FileHandle::Read(void* data, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(native_), data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = errno;
      return SystemErrorFromCode(error_);
    }
    // May be fewer bytes than asked for; zero means end of file.
    return static_cast<std::size_t>(n);
  }
}

Status FileHandle::Close() {
  if (native_ == kClosed) return Status::Success();
  // The handle is marked closed before the result is known, so a failed close is not repeated on a
  // number the system may have reused.
  const int result = ::close(static_cast<int>(std::exchange(native_, kClosed)));
  if (result != 0) {
    error_ = errno;
    return SystemErrorFromCode(error_);
  }
  return Status::Success();
}

int WriteFaultCode() { return EIO; }

std::string SystemExecutablePath() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  // readlink adds no terminating zero, so the length comes from its result.
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

std::string ExecutableFolder() {
  const std::string path = ExecutablePath();
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string ExecutableFileName() {
  const std::string path = ExecutablePath();
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsExecutableFileName(std::string_view name) { return name == ExecutableFileName(); }

}  // namespace platform
