// Exclusive creation on the wide Windows API: CREATE_NEW never opens what is
// already at the path (a file, a link or a junction). Windows has no mode bits;
// a file for its owner only gets a security descriptor whose access list grants
// the creating user alone, named by the user's own SID from the process token.
// (The "owner rights" SID would say the same on Windows, but Wine does not match
// it, so that the owner could not even delete the file again.)
#include <windows.h>

#include <sddl.h>

#include <algorithm>
#include <vector>

#include "Platform/ExclusiveFile.h"
#include "Platform/windows/Wide.h"

namespace platform {
namespace {

// The SID of the user this process runs as, in its string form ("S-1-5-21-..."),
// or the system error code of the step that failed.
DWORD CurrentUserSid(std::wstring& sid) {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return ::GetLastError();
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<std::uint8_t> buffer(size);
  DWORD error = 0;
  if (size == 0 || !::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) error = ::GetLastError();
  ::CloseHandle(token);
  if (error != 0) return error;
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid, &text))
    return ::GetLastError();
  sid = text;
  ::LocalFree(text);
  return 0;
}

}  // namespace

int WriteNewFile(const std::string& path, std::span<const std::uint8_t> bytes, NewFileReaders readers) {
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (readers == NewFileReaders::OwnerOnly) {
    // Protected access list: full access for the user alone, nothing inherited.
    std::wstring user;
    if (const DWORD error = CurrentUserSid(user); error != 0) return static_cast<int>(error);
    const std::wstring text = L"D:P(A;;FA;;;" + user + L")";
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
      return static_cast<int>(::GetLastError());
    }
    attributes.lpSecurityDescriptor = descriptor;
  }
  const std::wstring native = win::FilePath(path);
  HANDLE file = ::CreateFileW(native.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD error = file == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
  if (descriptor != nullptr) ::LocalFree(descriptor);
  if (file == INVALID_HANDLE_VALUE) return static_cast<int>(error);
  std::size_t done = 0;
  while (done < bytes.size() && error == 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data() + done, chunk, &written, nullptr)) error = ::GetLastError();
    done += written;
  }
  if (error == 0 && !::FlushFileBuffers(file)) error = ::GetLastError();
  if (!::CloseHandle(file) && error == 0) error = ::GetLastError();
  if (error != 0) ::DeleteFileW(native.c_str());
  return static_cast<int>(error);
}

}  // namespace platform
