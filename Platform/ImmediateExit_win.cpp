#include "Platform/ImmediateExit.h"

#include <windows.h>

#include <cstdlib>

namespace platform {

void ImmediateExit(int status) {
  // ExitProcess (behind _Exit) stops the other threads wherever they are and then
  // runs every library's detach code, which can meet what those threads left
  // half done (under Wine it was seen to fault on the way out). Terminating skips
  // the detach code; the handles are closed and the status is kept all the same.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  std::_Exit(status);  // not reached
}

}  // namespace platform
