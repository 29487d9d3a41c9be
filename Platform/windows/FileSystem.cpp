// Folders, flushing and the working folder on the wide Windows API.
#include <windows.h>

#include "Platform/FileSystem.h"
#include "Platform/windows/Wide.h"

namespace platform {

Status CreateFolder(const std::string& path) {
  const std::wstring wide = win::FilePath(path);
  if (CreateDirectoryW(wide.c_str(), nullptr)) return Status::Success();
  const DWORD error = GetLastError();
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (error == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return Status::Success();
  return SystemErrorFromCode(static_cast<int>(error));
}

Status CreateFolderTree(const std::string& path) {
  // Past a drive ("C:\") or a UNC share ("\\server\share\"), each folder in turn.
  std::size_t start = 1;
  if (path.size() >= 3 && path[1] == ':') start = 3;
  if (path.starts_with("\\\\")) {
    const std::size_t share = path.find_first_of("\\/", 2);
    start = share == std::string::npos ? path.size() : path.find_first_of("\\/", share + 1);
    if (start == std::string::npos) return Status::Success();
  }
  for (std::size_t separator = path.find_first_of("\\/", start); separator != std::string::npos;
       separator = path.find_first_of("\\/", separator + 1)) {
    if (Status made = CreateFolder(path.substr(0, separator)); !made) return made;
  }
  if (path.empty() || path.back() == '\\' || path.back() == '/') return Status::Success();
  return CreateFolder(path);
}

Status RemoveEmptyFolder(const std::string& path) {
  // RemoveDirectoryW removes only an empty folder (or a junction itself, which the
  // attributes rule out first).
  const std::wstring wide = win::FilePath(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return SystemErrorFromCode(static_cast<int>(GetLastError()));
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    return SystemErrorFromCode(ERROR_DIRECTORY);
  if (RemoveDirectoryW(wide.c_str())) return Status::Success();
  return SystemErrorFromCode(static_cast<int>(GetLastError()));
}

// Windows runs a file by its name, not by permission bits: nothing to add.
Status AddRunBits(const std::string&) { return Status::Success(); }

Status SyncFileSystemsOf(const std::vector<std::string>& paths) {
  // Flushing a whole volume needs administrator rights; each file is flushed
  // instead (FlushFileBuffers needs write access to it).
  for (const std::string& path : paths) {
    const HANDLE file = CreateFileW(win::FilePath(path).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastSystemError();
    const bool flushed = FlushFileBuffers(file) != 0;
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!flushed) return SystemErrorFromCode(static_cast<int>(error));
  }
  return Status::Success();
}

ErrorOr<std::vector<std::string>> FolderEntryNames(const std::string& path) {
  std::wstring pattern = win::FilePath(path);
  if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return LastSystemError();
  std::vector<std::string> names;
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(win::Narrow(name));
  } while (FindNextFileW(search, &found));
  const DWORD error = GetLastError();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) return SystemErrorFromCode(static_cast<int>(error));
  return names;
}

Status ChangeWorkingFolder(const std::string& path) {
  if (!SetCurrentDirectoryW(win::Wide(path).c_str())) return LastSystemError();
  return Status::Success();
}

}  // namespace platform
