#include <cerrno>
#include <cstring>

#include "Platform/SystemError.h"

namespace platform {

SystemError LastSystemError() { return SystemErrorFromCode(errno); }

SystemError SystemErrorFromCode(int code) {
  // strerror_r (GNU form) never fails; the buffer serves unknown codes.
  char buffer[256];
  return SystemError{code, ::strerror_r(code, buffer, sizeof buffer)};
}

bool IsFileInUse(const SystemError& error) { return error.code == ETXTBSY || error.code == EBUSY; }

}  // namespace platform
