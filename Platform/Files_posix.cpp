/*
 * Implements the file helpers on POSIX descriptors. The factories open a descriptor and hand it to
 * a FileHandle, which alone owns it until Close, a move or its destructor; ReadFileBytes runs on
 * top of such a handle. A handle keeps its last failure in error_, while the free functions report
 * theirs by return value and leave the cause in errno, so LastErrorCode has to be asked before
 * another call changes it. The executable's folder and file name are both cut from ExecutablePath,
 * which prefers the override held by ScopedExecutablePath.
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

namespace platform {
namespace {

std::string& ExecutablePathOverride() {
  static std::string path;
  return path;
}

}  // namespace

std::string NativePath(std::string_view listed_path) {
  std::string path(listed_path);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

int LastErrorCode() { return errno; }

bool FileExists(const std::string& path) {
  struct stat info{};
  // Any stat failure counts as absent, including a folder on the way that may not be searched.
  return ::stat(path.c_str(), &info) == 0;
}

bool DirectoryExists(const std::string& path) {
  struct stat info{};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

FileHandle::~FileHandle() { Close(); }

// The source gets -1, which Close takes as already closed, so the descriptor is not closed twice.
FileHandle::FileHandle(FileHandle&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(other.error_) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    error_ = other.error_;
  }
  return *this;
}

FileHandle FileHandle::CreateForWrite(const std::string& path) {
  // O_CLOEXEC keeps programs started later from inheriting the descriptor. The mode 0644 applies
  // only when the file is created, and the umask is taken off it.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  return FileHandle(fd, fd < 0 ? errno : 0);
}

FileHandle FileHandle::CreateNew(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  return FileHandle(fd, fd < 0 ? errno : 0);
}

FileHandle FileHandle::OpenForAppend(const std::string& path) {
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
      // Set after close, which may itself change errno.
      errno = EISDIR;
      return FileHandle(-1, EISDIR);
    }
  }
  return FileHandle(fd, fd < 0 ? errno : 0);
}

std::size_t FileHandle::Write(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  std::size_t written = 0;
  while (written < size) {
    // A write may take only part of the data: if 4096 of 10000 bytes go out, the next call starts
    // at offset 4096 with 5904 left.
    const ssize_t n = ::write(fd_, bytes + written, size - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      break;
    }
    if (n == 0) {
      // A zero count would otherwise repeat this loop forever, so it is reported as a full disk.
      errno = error_ = ENOSPC;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  return written;
}

long FileHandle::Read(void* data, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd_, data, size);
    // A signal that arrives before any data is no failure, so the read is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error_ = errno;
    return static_cast<long>(n);
  }
}

bool FileHandle::Close() {
  if (fd_ < 0) return true;
  // The descriptor is given up before the result is known, so a failed close is never repeated.
  // Linux frees the number even then, and another thread may already have it for a different file.
  const int result = ::close(std::exchange(fd_, -1));
  if (result != 0) error_ = errno;
  return result == 0;
}

std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path, std::size_t max_bytes) {
  FileHandle file = FileHandle::OpenForRead(path);
  if (!file.Valid()) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  std::uint8_t block[65536];
  while (bytes.size() < max_bytes) {
    const long n = file.Read(block, std::min<std::size_t>(sizeof block, max_bytes - bytes.size()));
    // A failure part way drops what was read so far, so callers never take a partial file for a
    // whole one.
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    bytes.insert(bytes.end(), block, block + n);
  }
  return bytes;
}

bool WriteFileAtomically(const std::string& path, const void* data, std::size_t size, unsigned mode) {
  SafeWriteOptions options;
  options.readOnly = ReadOnlyTarget::Replace;
  options.forcedMode = mode;
  try {
    SafeWriteFile(path, std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data), size), options);
    return true;
  } catch (const SafeWriteError& error) {
    // Callers read the cause from errno, so an error without a system code becomes EIO rather than
    // 0.
    errno = error.SystemError() != 0 ? error.SystemError() : EIO;
    return false;
  }
}

std::string ExecutablePath() {
  if (!ExecutablePathOverride().empty()) return ExecutablePathOverride();
  char buffer[PATH_MAX];
  // readlink adds no terminating zero, so the string is built from the returned count.
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

std::string ExecutableFolder() {
  const std::string path = ExecutablePath();
  const auto slash = path.rfind('/');
  // The slash is kept: "/opt/app/run" gives "/opt/app/".
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string ExecutableFileName() {
  const std::string path = ExecutablePath();
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

ScopedExecutablePath::ScopedExecutablePath(std::string path)
    : previous_(std::exchange(ExecutablePathOverride(), std::move(path))) {}

ScopedExecutablePath::~ScopedExecutablePath() { ExecutablePathOverride() = std::move(previous_); }

}  // namespace platform
