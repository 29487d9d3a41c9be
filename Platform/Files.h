#pragma once
// File helpers on POSIX calls. Failures report errno, which the launcher shows as
// the decimal system error code in box captions.
//
// Paths in the file list keep their "\" separators; NativePath turns them into "/"
// where a file is opened.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A listed path with every "\" turned into "/".
std::string NativePath(std::string_view listed_path);

// errno of the calling thread: the "system error code".
int LastErrorCode();

// True when something exists at `path` (symbolic links followed).
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);

// One open file, closed with the object. Move-only. Made only by the factories
// below, so no caller handles a descriptor.
class FileHandle {
 public:
  FileHandle() = default;
  ~FileHandle();
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  // Creates the file anew for writing (an existing file is emptied). On failure
  // the handle is invalid and Error() holds errno.
  static FileHandle CreateForWrite(const std::string& path);
  // Creates `path` as a new, empty file for writing. Nothing that exists at `path`
  // is opened, not even a symbolic link planted there (Error() is then EEXIST).
  static FileHandle CreateNew(const std::string& path);
  // Opens an existing file for appending (the file must exist; links are not
  // followed).
  static FileHandle OpenForAppend(const std::string& path);
  // Opens an existing file for reading.
  static FileHandle OpenForRead(const std::string& path);

  bool Valid() const { return fd_ >= 0; }
  int Error() const { return error_; }

  // Writes all `size` bytes (retrying short writes). Returns the number written;
  // fewer than `size` means failure, with errno set.
  std::size_t Write(const void* data, std::size_t size);
  // Reads up to `size` bytes; returns the count, 0 at the end, -1 on error.
  long Read(void* data, std::size_t size);
  // Closes the file; returns false (errno set) when closing reported an error.
  bool Close();

 private:
  FileHandle(int fd, int error) : fd_(fd), error_(error) {}

  int fd_ = -1;
  int error_ = 0;
};

// Reads a whole file (at most `max_bytes`). Empty optional with errno set on failure.
std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path,
                                                       std::size_t max_bytes = SIZE_MAX);

// Writes `bytes` to a new file beside `path` and renames it into place, so that
// readers never see a half-written file (a SafeFileWriter, Platform/SafeWrite.h:
// exclusive temporary file, symbolic links resolved). The file gets exactly `mode`;
// a read-only file is replaced too. Returns false (errno set) on failure, leaving
// `path` untouched.
bool WriteFileAtomically(const std::string& path, const void* data, std::size_t size, unsigned mode = 0644);

// Full path of the running executable (/proc/self/exe), or the one a test set.
std::string ExecutablePath();
// Folder of the executable, ending with "/".
std::string ExecutableFolder();
// File name of the executable, without folders.
std::string ExecutableFileName();

// Test helper: while alive, ExecutablePath returns `path`.
class ScopedExecutablePath {
 public:
  explicit ScopedExecutablePath(std::string path);
  ~ScopedExecutablePath();
  ScopedExecutablePath(const ScopedExecutablePath&) = delete;
  ScopedExecutablePath& operator=(const ScopedExecutablePath&) = delete;

 private:
  std::string previous_;
};

}  // namespace platform
