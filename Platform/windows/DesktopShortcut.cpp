// The desktop shortcut on Windows: a shell link (IShellLinkW saved through
// IPersistFile) named "<name>.lnk" in the user's desktop folder
// (SHGetSpecialFolderPathW, CSIDL_DESKTOPDIRECTORY). Its icon is the launcher's
// own, from the executable's icon resource.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "Platform/DesktopShortcut.h"
#include "Platform/windows/Wide.h"

namespace platform {
namespace {

// Releases a COM interface with the object.
template <class T>
struct ComPointer {
  T* pointer = nullptr;
  ~ComPointer() {
    if (pointer != nullptr) pointer->Release();
  }
  T* operator->() const { return pointer; }
};

// A name that stays one file on the desktop: none of the characters Windows
// refuses in names, no control codes, no trailing dot or space.
bool IsPlainFileName(const std::wstring& name) {
  if (name.empty() || name.back() == L'.' || name.back() == L' ') return false;
  for (const wchar_t c : name) {
    if (c < 0x20 || std::wstring_view(L"\\/:*?\"<>|").find(c) != std::wstring_view::npos) return false;
  }
  return true;
}

}  // namespace

void CreateDesktopShortcut(const std::string& target, const std::string& name, const std::string& working_folder,
                           const std::string& description) {
  const std::wstring wide_name = win::Wide(name);
  // An empty name writes nothing; a name that would leave the desktop folder or
  // name a stream is not written either. Every failure below is ignored on
  // purpose: the shortcut is a convenience.
  if (!IsPlainFileName(wide_name)) return;
  wchar_t desktop[MAX_PATH];
  if (!SHGetSpecialFolderPathW(nullptr, desktop, CSIDL_DESKTOPDIRECTORY, TRUE)) return;

  const HRESULT initialised = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  {
    ComPointer<IShellLinkW> link;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link.pointer)))) {
      const std::wstring wide_target = win::Wide(target);
      link->SetPath(wide_target.c_str());
      link->SetWorkingDirectory(win::Wide(working_folder).c_str());
      link->SetDescription(win::Wide(description).c_str());
      link->SetIconLocation(wide_target.c_str(), 0);
      ComPointer<IPersistFile> file;
      if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.pointer)))) {
        const std::wstring path = std::wstring(desktop) + L"\\" + wide_name + L".lnk";
        file->Save(path.c_str(), TRUE);
      }
    }
  }
  if (SUCCEEDED(initialised)) CoUninitialize();
}

}  // namespace platform
