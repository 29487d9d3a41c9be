// Appending on the wide Windows API: FILE_APPEND_DATA makes every write land at the
// file's end, also while other processes append; the handle is not inheritable,
// so started programs do not receive it.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "Platform/AppendFile.h"
#include "Platform/windows/Wide.h"

namespace platform {

std::FILE* OpenFileForAppending(const std::string& path) {
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
  HANDLE file = ::CreateFileW(win::FilePath(path).c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &attributes,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    errno = EACCES;
    return nullptr;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_APPEND | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(file);
    return nullptr;
  }
  std::FILE* stream = ::_fdopen(fd, "ab");
  if (stream == nullptr) ::_close(fd);
  return stream;
}

}  // namespace platform
