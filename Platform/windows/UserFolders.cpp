// The user's folders on Windows: both the state kept between runs and the data
// files live below %LOCALAPPDATA%, the per-user, per-machine folder.
#include <windows.h>

#include "Platform/UserFolders.h"
#include "Platform/windows/Wide.h"

namespace platform {
namespace {

std::string LocalAppData() {
  wchar_t buffer[MAX_PATH * 2];
  const DWORD length = ::GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, sizeof buffer / sizeof buffer[0]);
  if (length == 0 || length >= sizeof buffer / sizeof buffer[0]) return {};
  std::string folder = win::Narrow(std::wstring_view(buffer, length));
  while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  return folder;
}

}  // namespace

std::string UserStateFolder() { return LocalAppData(); }

std::string UserDataFolder() { return LocalAppData(); }

}  // namespace platform
