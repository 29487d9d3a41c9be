/*
 * Answers the console questions on POSIX: whether a standard stream is a terminal, and what
 * display windows need.
 */
#include <unistd.h>

#include "Platform/Console.h"

namespace platform {

bool IsTerminal(StandardStream stream) {
  return ::isatty(stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO) != 0;
}

void UseParentConsole() {}

const char* WindowRequirement() { return "an X11 or Wayland display"; }

}  // namespace platform
