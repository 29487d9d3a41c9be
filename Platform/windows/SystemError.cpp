/*
 * Turns Win32 error codes into a SystemError holding the code and a trimmed message;
 * LastSystemError reads the thread's last error, so it must be called before another system call
 * can replace it.
 */
#include <windows.h>

#include "Platform/SystemError.h"
#include "Platform/windows/Wide.h"

namespace platform {

SystemError LastSystemError() { return SystemErrorFromCode(static_cast<int>(GetLastError())); }

SystemError SystemErrorFromCode(int code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : std::wstring();
  // FormatMessageW allocated this buffer, so it is freed here once copied. An unknown code leaves
  // the text empty and ends up as "system error" and its number.
  if (buffer != nullptr) LocalFree(buffer);
  // The system's texts end with a full stop and CR LF; the program adds its own.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.'))
    text.pop_back();
  if (text.empty()) text = L"system error " + std::to_wstring(code);
  return SystemError{code, win::Narrow(text)};
}

bool IsFileInUse(const SystemError& error) {
  return error.code == ERROR_SHARING_VIOLATION || error.code == ERROR_LOCK_VIOLATION;
}

}  // namespace platform
