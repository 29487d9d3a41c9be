#include "Platform/OpenAddress.h"

#include "Platform/Process.h"

namespace platform {

void OpenAddress(const std::string& address) {
  // Started without a shell: the address is one argument, whatever it holds. A
  // failure to start it is ignored on purpose.
  (void)StartProcess("xdg-open", {address}, ProcessSession::Detached);
}

}  // namespace platform
