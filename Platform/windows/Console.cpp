// The console on Windows. The launcher is a window-subsystem program: Windows gives
// it no console, so headless output reaches the console it was started from only
// once it attaches to its parent's (AttachConsole). Redirected standard handles
// (a pipe, a file) are kept as they are.
#include <windows.h>

#include <cstdio>

#include "Platform/Console.h"

namespace platform {
namespace {

bool HasHandle(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

bool IsTerminal(StandardStream stream) {
  const HANDLE handle = GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_CHAR &&
         GetConsoleMode(handle, &mode) != 0;
}

void UseParentConsole() {
  const bool has_output = HasHandle(STD_OUTPUT_HANDLE);
  const bool has_error = HasHandle(STD_ERROR_HANDLE);
  if (has_output && has_error) return;
  // No parent console (started from Explorer): nothing to write to, as before.
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  if (!has_output) (void)std::freopen("CONOUT$", "w", stdout);
  if (!has_error) (void)std::freopen("CONOUT$", "w", stderr);
  // Texts are UTF-8 inside the program.
  SetConsoleOutputCP(CP_UTF8);
}

const char* WindowRequirement() { return ""; }

}  // namespace platform
