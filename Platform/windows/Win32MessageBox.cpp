// Message boxes as MessageBoxW without an owner window. MessageBoxW runs its own
// modal loop on the calling thread, so any thread may show a box, and the caller
// waits until the player closes it.
#include <windows.h>

#include "Framework/MessageBox.h"
#include "Platform/Window.h"
#include "Platform/windows/Wide.h"

namespace platform {

void UseWindowSystemMessageBoxes() {
  SetMessageBoxHandler([](const MessageBoxRequest& request) {
    UINT flags = MB_OK | MB_SETFOREGROUND;
    if (request.icon == MessageIcon::Error) flags |= MB_ICONERROR;
    if (request.icon == MessageIcon::Warning) flags |= MB_ICONWARNING;
    if (request.icon == MessageIcon::Information) flags |= MB_ICONINFORMATION;
    // The box's line goes to standard error too, so that logs keep what was shown.
    WriteMessageBoxToStandardError(request);
    MessageBoxW(nullptr, win::Wide(request.text).c_str(), win::Wide(request.caption).c_str(), flags);
  });
}

}  // namespace platform
