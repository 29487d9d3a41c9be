// Exclusive creation on the wide Windows API: CREATE_NEW never opens what is
// already at the path (a file, a link or a junction). Windows has no mode bits;
// a file for its owner only gets a security descriptor whose access list grants
// the creating user alone.
#include <windows.h>

#include <sddl.h>

#include <algorithm>

#include "Platform/ExclusiveFile.h"
#include "Platform/win/Wide.h"

namespace platform {

int WriteNewFile(const std::string& path, std::span<const std::uint8_t> bytes, NewFileReaders readers) {
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (readers == NewFileReaders::OwnerOnly) {
    // Protected access list: full access for the owner ("OW"), nothing inherited.
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;OW)", SDDL_REVISION_1,
                                                                 &descriptor, nullptr)) {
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
