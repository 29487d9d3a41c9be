// Files on the wide Windows API: CreateFileW, ReadFile, WriteFile, CloseHandle, on
// UTF-16 paths ("\\?\" for long ones). Error codes are GetLastError's.
#include <windows.h>

#include <algorithm>
#include <utility>

#include "Platform/Files.h"
#include "Platform/SafeWrite.h"
#include "Platform/SystemParts.h"
#include "Platform/windows/Wide.h"

namespace platform {
namespace {

HANDLE AsHandle(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::string NativePath(std::string_view listed_path) {
  std::string path(listed_path);
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

char NativeSeparator() { return '\\'; }

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && !IsSeparator(path.back())) path += '\\';
  return path.append(name);
}

std::string ParentFolder(std::string_view path) {
  const auto separator = path.find_last_of("\\/");
  return separator == std::string_view::npos ? std::string() : std::string(path.substr(0, separator + 1));
}

bool FileExists(const std::string& path) {
  return GetFileAttributesW(win::FilePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool DirectoryExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(win::FilePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

FileHandle FileHandle::CreateForWrite(const std::string& path) {
  // Others may read the file while it is written (as on Linux), not write it.
  const HANDLE file = CreateFileW(win::FilePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FileHandle(kClosed, static_cast<int>(GetLastError()));
  return FileHandle(reinterpret_cast<std::intptr_t>(file), 0);
}

FileHandle FileHandle::CreateNew(const std::string& path) {
  // CREATE_NEW opens nothing that exists at the path, a link or junction included
  // (ERROR_FILE_EXISTS then).
  const HANDLE file = CreateFileW(win::FilePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FileHandle(kClosed, static_cast<int>(GetLastError()));
  return FileHandle(reinterpret_cast<std::intptr_t>(file), 0);
}

FileHandle FileHandle::OpenForAppend(const std::string& path) {
  // Append access alone: every write goes to the end. A link or junction at the
  // path is opened itself, never followed.
  const HANDLE file = CreateFileW(win::FilePath(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FileHandle(kClosed, static_cast<int>(GetLastError()));
  return FileHandle(reinterpret_cast<std::intptr_t>(file), 0);
}

FileHandle FileHandle::OpenForRead(const std::string& path) {
  // A folder cannot be opened without FILE_FLAG_BACKUP_SEMANTICS: it is refused
  // here with ERROR_ACCESS_DENIED, as reading it would be.
  const HANDLE file = CreateFileW(win::FilePath(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FileHandle(kClosed, static_cast<int>(GetLastError()));
  return FileHandle(reinterpret_cast<std::intptr_t>(file), 0);
}

std::size_t FileHandle::Write(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  std::size_t written = 0;
  while (written < size) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - written, 1u << 30));
    DWORD done = 0;
    if (!WriteFile(AsHandle(native_), bytes + written, chunk, &done, nullptr)) {
      error_ = static_cast<int>(GetLastError());
      break;
    }
    if (done == 0) {
      error_ = ERROR_DISK_FULL;
      break;
    }
    written += done;
  }
  return written;
}

ErrorOr<std::size_t> FileHandle::Read(void* data, std::size_t size) {
  DWORD done = 0;
  const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (!ReadFile(AsHandle(native_), data, chunk, &done, nullptr)) {
    error_ = static_cast<int>(GetLastError());
    return SystemErrorFromCode(error_);
  }
  return static_cast<std::size_t>(done);
}

Status FileHandle::Close() {
  if (native_ == kClosed) return Status::Success();
  if (!CloseHandle(AsHandle(std::exchange(native_, kClosed)))) {
    error_ = static_cast<int>(GetLastError());
    return SystemErrorFromCode(error_);
  }
  return Status::Success();
}

int WriteFaultCode() { return ERROR_WRITE_FAULT; }

std::string SystemExecutablePath() {
  // The buffer grows until the whole path fits (long paths exceed MAX_PATH).
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::string();
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  // GetModuleFileNameW may answer in the "\\?\" form; the program shows plain paths.
  if (buffer.starts_with(L"\\\\?\\") && !buffer.starts_with(L"\\\\?\\UNC\\")) buffer.erase(0, 4);
  return win::Narrow(buffer);
}

std::string ExecutableFolder() {
  const std::string path = ExecutablePath();
  const auto separator = path.find_last_of("\\/");
  return separator == std::string::npos ? std::string(".\\") : path.substr(0, separator + 1);
}

std::string ExecutableFileName() {
  const std::string path = ExecutablePath();
  const auto separator = path.find_last_of("\\/");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

bool IsExecutableFileName(std::string_view name) {
  // Ordinal, case-insensitive: as NTFS compares names (its upper-case table), not
  // by any locale's rules.
  const std::wstring given = win::Wide(name);
  const std::wstring own = win::Wide(ExecutableFileName());
  return CompareStringOrdinal(given.data(), static_cast<int>(given.size()), own.data(), static_cast<int>(own.size()),
                              TRUE) == CSTR_EQUAL;
}

}  // namespace platform
