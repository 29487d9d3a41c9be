#pragma once
// Starting a process from a ready command line, for the pieces of the Windows
// backend that must build one themselves (the update script's cmd.exe line).

#include <string>

#include "Platform/Process.h"

namespace platform::win {

enum class ConsoleWindow {
  Inherited,  // shares the launcher's console, if any
  Hidden,     // a console of its own that is never shown (CREATE_NO_WINDOW)
  None,       // no console at all (DETACHED_PROCESS)
};

// Starts `application` (a full path, or empty to take the program from the command
// line and search for it as Windows does) with `command_line` as given, no
// standard input, and standard output into `output` when it is not null (standard
// error then inherited), else both inherited. Only those handles are inherited.
// It works in `folder`, or in the launcher's current folder when that is empty.
ErrorOr<ProcessHandle> StartCommandLine(const std::wstring& application, const std::wstring& command_line,
                                        ConsoleWindow console, void* output = nullptr,
                                        const std::wstring& folder = {});

// One argument quoted for the command-line parser of C and C++ programs
// (CommandLineToArgvW's rules): quotes and the backslashes before them escaped.
std::wstring QuoteArgument(const std::wstring& argument);

}  // namespace platform::win
