#include <windows.h>
#include <shellapi.h>

#include "Platform/OpenAddress.h"
#include "Platform/windows/Wide.h"

namespace platform {

void OpenAddress(const std::string& address) {
  // The default browser through the shell's "open" verb; the addresses come from
  // the launcher's own table. A failure is ignored on purpose.
  (void)ShellExecuteW(nullptr, L"open", win::Wide(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace platform
