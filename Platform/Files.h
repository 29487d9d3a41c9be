#pragma once
// File helpers. Failures come back as a SystemError (Platform/SystemError.h), whose
// code the launcher shows as the decimal system error code in box captions.
//
// Paths in the file list keep their "\" separators; NativePath turns them into the
// system's separator where a file is opened.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/SystemError.h"

namespace platform {

// A listed path with every "\" turned into the system's separator ("/" on Linux).
std::string NativePath(std::string_view listed_path);

// The system's path separator: '/' on Linux, '\\' on Windows.
char NativeSeparator();
// `folder` and `name` joined by the system's separator; none is added when `folder`
// is empty or already ends with a separator. Pure; any thread.
std::string JoinPath(std::string_view folder, std::string_view name);
// The folder part of `path`, up to and including its last separator ("/", and on
// Windows "\\" too); empty when it has none. Pure; any thread.
std::string ParentFolder(std::string_view path);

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
  // the handle is invalid and Error() says why.
  static FileHandle CreateForWrite(const std::string& path);
  // Creates `path` as a new, empty file for writing. Nothing that exists at `path`
  // is opened, not even a symbolic link planted there (Error() is then EEXIST).
  static FileHandle CreateNew(const std::string& path);
  // Opens an existing file for appending (the file must exist; links are not
  // followed).
  static FileHandle OpenForAppend(const std::string& path);
  // Opens an existing file for reading.
  static FileHandle OpenForRead(const std::string& path);

  bool Valid() const { return native_ != kClosed; }
  // The last failure of this handle (opening, writing, reading, closing).
  SystemError Error() const { return SystemErrorFromCode(error_); }

  // Writes all `size` bytes (retrying short writes). Returns the number written;
  // fewer than `size` means failure, and Error() says why.
  std::size_t Write(const void* data, std::size_t size);
  // Reads up to `size` bytes; the count read, 0 at the end.
  ErrorOr<std::size_t> Read(void* data, std::size_t size);
  // Closes the file; a failure when closing reported an error.
  Status Close();

 private:
  // The system's handle: a descriptor on Linux, a HANDLE's bits on Windows.
  using Native = std::intptr_t;
  static constexpr Native kClosed = -1;
  FileHandle(Native native, int error) : native_(native), error_(error) {}

  Native native_ = kClosed;
  int error_ = 0;
};

// Reads a whole file (at most `max_bytes`).
ErrorOr<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path, std::size_t max_bytes = SIZE_MAX);

// What a write does with a symbolic link (on Windows: any reparse point) standing
// at the path it replaces: the launcher never writes through one into its own
// folder (the link could lead anywhere); a desktop entry may follow the user's own.
enum class LinkAtPath {
  Refuse,  // the write fails and the link is left as it is
  Follow,  // the file the link points to is replaced; the link stays a link
};

// Who may read and run a file the launcher writes. On Linux these are the modes
// 0644, 0600, 0755 and 0700; Windows files keep their folder's permissions.
enum class FileAccess {
  Everyone,            // a document anyone may read
  OwnerOnly,           // a document only its owner may read
  ProgramForEveryone,  // a program anyone may run (a desktop entry)
  ProgramForOwner,     // a program only its owner may run (the update script)
};

// Writes `bytes` to a new file beside `path` and renames it into place, so that
// readers never see a half-written file (a SafeFileWriter, Platform/SafeWrite.h:
// exclusive temporary file under a name unique to the process). The file gets
// exactly `access`; a read-only file is replaced too. A symbolic link at `path` is
// refused (the error's text then says so, naming `path`) unless `link` is Follow.
// On failure `path` is untouched.
Status WriteFileAtomically(const std::string& path, const void* data, std::size_t size,
                           FileAccess access = FileAccess::Everyone, LinkAtPath link = LinkAtPath::Refuse);

// Full path of the running executable (/proc/self/exe, GetModuleFileNameW), or the
// one a test set.
std::string ExecutablePath();
// Folder of the executable, ending with the system's separator.
std::string ExecutableFolder();
// File name of the executable, without folders.
std::string ExecutableFileName();
// Whether `name` (without folders) names the executable's own file as this
// system's file names compare: exactly on Linux, without regard to letter case on
// Windows (a launcher started as "LAUNCHER.EXE" is "launcher.exe"). Any thread.
bool IsExecutableFileName(std::string_view name);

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
