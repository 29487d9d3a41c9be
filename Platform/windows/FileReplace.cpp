// File replacement on the wide Windows API. MoveFileExW with REPLACE_EXISTING and
// WRITE_THROUGH renames the complete file over its target in one step and returns
// once the rename is on the disk. Reparse points (symbolic links, junctions) take
// the place of the Linux symbolic links: a path through one is refused the same way.
#include <windows.h>
// <windows.h> maps ReplaceFile to ReplaceFileA/W; this file defines the platform's own.
#undef ReplaceFile

#include "Platform/FileReplace.h"
#include "Platform/windows/Wide.h"

namespace platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }


// Why a file that could not be replaced with "access denied" refused: Windows
// says "access denied" both for a read-only file and for one that a running
// program holds (its executable, or a file opened without sharing). Opening the
// file for writing tells them apart: a program holding it makes that a sharing
// violation.
SystemError ReplaceRefusal(const std::wstring& target, DWORD error) {
  if (error != ERROR_ACCESS_DENIED) return SystemErrorFromCode(static_cast<int>(error));
  const HANDLE file = ::CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    ::CloseHandle(file);
    return SystemErrorFromCode(static_cast<int>(error));
  }
  const DWORD probe = ::GetLastError();
  if (probe == ERROR_SHARING_VIOLATION || probe == ERROR_LOCK_VIOLATION) return SystemErrorFromCode(static_cast<int>(probe));
  return SystemErrorFromCode(static_cast<int>(error));
}

// Windows refuses to replace or delete a file whose read-only attribute is set
// (Wine allows it). Clears it on a regular file for the life of the object, and
// sets it again unless Keep says the file is gone or replaced.
class ReadOnlyCleared {
 public:
  explicit ReadOnlyCleared(const std::wstring& path) : path_(path) {
    const DWORD attributes = ::GetFileAttributesW(path_.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0 ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
      return;
    }
    cleared_ = ::SetFileAttributesW(path_.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) != 0;
    attributes_ = attributes;
  }
  ~ReadOnlyCleared() {
    // Put back on failure; a failure to put it back leaves a writable file, ignored on purpose.
    if (cleared_ && !done_) (void)::SetFileAttributesW(path_.c_str(), attributes_);
  }
  ReadOnlyCleared(const ReadOnlyCleared&) = delete;
  ReadOnlyCleared& operator=(const ReadOnlyCleared&) = delete;
  // The file was replaced or removed: nothing to put back.
  void Done() { done_ = true; }
  bool WasReadOnly() const { return cleared_; }

 private:
  std::wstring path_;
  DWORD attributes_ = 0;
  bool cleared_ = false;
  bool done_ = false;
};

}  // namespace

std::optional<FileFailure> ReplaceFile(const std::string& temporary, const std::string& target) {
  // Windows has no permission bits to carry over; the new file takes the folder's
  // inherited access list, as the old one did. A read-only file is replaced like
  // any other, and the new one is read-only again, as a replaced file keeps its
  // mode on Linux.
  const std::wstring native_target = win::FilePath(target);
  ReadOnlyCleared old_file(native_target);
  if (!::MoveFileExW(win::FilePath(temporary).c_str(), native_target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return ReplaceRefusal(native_target, ::GetLastError());
  }
  old_file.Done();
  if (old_file.WasReadOnly()) {
    const DWORD attributes = ::GetFileAttributesW(native_target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
      (void)::SetFileAttributesW(native_target.c_str(), attributes | FILE_ATTRIBUTE_READONLY);
  }
  return std::nullopt;
}

// Callers whose files include <windows.h> (curl's headers do) see ReplaceFile as
// the macro ReplaceFileW; the same function under that name serves them.
std::optional<FileFailure> ReplaceFileW(const std::string& temporary, const std::string& target) {
  return ReplaceFile(temporary, target);
}

std::optional<FileFailure> RemoveFileIfPresent(const std::string& path) {
  const std::wstring native = win::FilePath(path);
  ReadOnlyCleared read_only(native);
  if (::DeleteFileW(native.c_str())) {
    read_only.Done();
    return std::nullopt;
  }
  const DWORD error = ::GetLastError();
  if (IsMissing(error)) return std::nullopt;
  // A link to a folder is removed as a folder entry, never followed.
  const DWORD attributes = ::GetFileAttributesW(native.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) && ::RemoveDirectoryW(native.c_str())) {
    return std::nullopt;
  }
  return SystemErrorFromCode(static_cast<int>(error));
}

std::optional<std::uint64_t> RegularFileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(win::FilePath(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return std::nullopt;
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

LinkSearch FindSymbolicLink(const std::string& path) {
  LinkSearch search;
  std::size_t end = 0;
  while (end != std::string::npos) {
    end = path.find_first_of("/\\", end + 1);
    const std::string prefix = path.substr(0, end);
    if (prefix.empty() || prefix == "." || IsSeparator(prefix.back()) ||
        (prefix.size() == 2 && prefix[1] == ':')) {
      continue;  // a drive ("C:") or an empty step is no link
    }
    // The attributes of the name itself: GetFileAttributesW does not follow links.
    const DWORD attributes = ::GetFileAttributesW(win::FilePath(prefix).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD error = ::GetLastError();
      if (!IsMissing(error)) search.failure = SystemErrorFromCode(static_cast<int>(error));
      return search;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      search.link = prefix;
      return search;
    }
  }
  return search;
}

std::optional<std::uint64_t> AvailableDiskSpace(const std::string& path) {
  ULARGE_INTEGER available{};
  if (!::GetDiskFreeSpaceExW(win::FilePath(path).c_str(), &available, nullptr, nullptr)) return std::nullopt;
  return available.QuadPart;
}

}  // namespace platform
