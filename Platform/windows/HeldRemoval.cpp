// Removal through held handles (Platform/HeldRemoval.h): every folder on the way
// is opened as itself (FILE_FLAG_OPEN_REPARSE_POINT) and held without sharing
// deletion, so that none can be renamed, removed or swapped for a junction while
// the file is examined; the file is opened the same way, read through its handle,
// and deleted through that same handle (FileDispositionInfo).
#include <windows.h>

#include <vector>

#include "Platform/HeldRemoval.h"
#include "Platform/windows/Wide.h"

namespace platform {
namespace {

// One open handle, closed with the object.
class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~Handle() { Close(); }
  Handle(Handle&& other) noexcept : handle_(other.handle_) { other.handle_ = INVALID_HANDLE_VALUE; }
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = other.handle_;
      other.handle_ = INVALID_HANDLE_VALUE;
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE Get() const { return handle_; }
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  void Close() {
    if (Valid()) ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

HeldRemoval Result(HeldRemovalOutcome outcome, std::string detail = {}) {
  HeldRemoval result;
  result.outcome = outcome;
  result.detail = std::move(detail);
  return result;
}

bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

std::string Quoted(std::string_view text) {
  std::string quoted(1, '"');
  quoted.append(text);
  quoted += '"';
  return quoted;
}

// Opens `path` as itself, never what a reparse point at it leads to. With
// `delete_access` the handle can delete it; sharing allows reading and writing by
// others but never deleting or renaming it while it is held.
Handle OpenAsItself(const std::string& path, DWORD access, bool folder) {
  const DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT | (folder ? FILE_FLAG_BACKUP_SEMANTICS : 0);
  return Handle(::CreateFileW(win::FilePath(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, flags, nullptr));
}

// Marks the file or empty folder behind `handle` for deletion; it goes when the
// last handle to it closes.
bool MarkForDeletion(HANDLE handle) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

bool SetAttributes(HANDLE handle, DWORD attributes) {
  FILE_BASIC_INFO basic{};
  if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) return false;
  basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  return ::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) != 0;
}

}  // namespace

HeldRemoval RemoveFileThroughHandles(std::string_view relative_path, const RemovalCondition& condition) {
  std::vector<std::string> names;
  for (std::size_t start = 0;;) {
    const std::size_t end = relative_path.find('\\', start);
    names.emplace_back(relative_path.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  for (const std::string& name : names) {
    if (name.empty() || name == "." || name == "..")
      return Result(HeldRemovalOutcome::Unreadable, Quoted(relative_path) + " is not a plain relative path");
  }

  // The folders below the current one down to the file's own, each held; with the
  // right to delete it when the removal empties it, where the system grants that.
  std::vector<Handle> folders;
  std::string prefix;
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    prefix += (i ? "\\" : "") + names[i];
    Handle folder = OpenAsItself(prefix, DELETE | FILE_READ_ATTRIBUTES, true);
    if (!folder.Valid() && ::GetLastError() == ERROR_ACCESS_DENIED)
      folder = OpenAsItself(prefix, FILE_READ_ATTRIBUTES, true);
    if (!folder.Valid()) {
      const DWORD error = ::GetLastError();
      if (IsMissing(error)) return Result(HeldRemovalOutcome::Missing);
      return Result(HeldRemovalOutcome::Unreadable, Quoted(prefix) + ": " + SystemErrorFromCode(static_cast<int>(error)).text);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(folder.Get(), &info))
      return Result(HeldRemovalOutcome::Unreadable, Quoted(prefix) + ": " + LastSystemError().text);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
      return Result(HeldRemovalOutcome::ThroughLink, Quoted(prefix) + " is a symbolic link or junction");
    // A file where a folder of the path should be: the listed file is not there.
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return Result(HeldRemovalOutcome::Missing);
    folders.push_back(std::move(folder));
  }

  const std::string path(relative_path);
  Handle file = OpenAsItself(path, GENERIC_READ | DELETE | FILE_WRITE_ATTRIBUTES, false);
  if (!file.Valid()) {
    const DWORD error = ::GetLastError();
    if (IsMissing(error)) return Result(HeldRemovalOutcome::Missing);
    const std::string why = SystemErrorFromCode(static_cast<int>(error)).text;
    // Held open by another program, or not ours to delete: tried again later.
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION)
      return Result(HeldRemovalOutcome::Failed, why);
    return Result(HeldRemovalOutcome::Unreadable, Quoted(path) + ": " + why);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.Get(), &info))
    return Result(HeldRemovalOutcome::Unreadable, Quoted(path) + ": " + LastSystemError().text);
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
    return Result(HeldRemovalOutcome::ThroughLink, Quoted(path) + " is a symbolic link or junction");
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return Result(HeldRemovalOutcome::NotRegularFile);

  const HeldFileRead read = [&file](void* data, std::size_t size) -> ErrorOr<std::size_t> {
    DWORD count = 0;
    const DWORD wanted = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    if (!::ReadFile(file.Get(), data, wanted, &count, nullptr)) return LastSystemError();
    return static_cast<std::size_t>(count);
  };
  std::string why;
  const std::optional<bool> allowed = condition(read, &why);
  if (!allowed) return Result(HeldRemovalOutcome::Unreadable, why);
  if (!*allowed) return Result(HeldRemovalOutcome::Declined);

  // A read-only file cannot be marked for deletion: the attribute is cleared
  // through the same handle first, and put back when the deletion is refused.
  const DWORD attributes = info.dwFileAttributes;
  const bool read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (read_only && !SetAttributes(file.Get(), attributes & ~FILE_ATTRIBUTE_READONLY))
    return Result(HeldRemovalOutcome::Failed, LastSystemError().text);
  if (!MarkForDeletion(file.Get())) {
    const SystemError error = LastSystemError();
    if (read_only) (void)SetAttributes(file.Get(), attributes);
    return Result(HeldRemovalOutcome::Failed, error.text);
  }
  file.Close();

  HeldRemoval result;
  // The folders it leaves empty, deepest first, each through its own held handle.
  // One that still holds something (or the file, while another program keeps it
  // open for deletion) ends the climb.
  while (!folders.empty()) {
    if (!MarkForDeletion(folders.back().Get())) break;
    folders.pop_back();  // closing the handle removes the folder
    ++result.removedFolders;
  }
  return result;
}

}  // namespace platform
