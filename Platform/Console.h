#pragma once
// The console the program was started from: whether a standard stream is a
// terminal (progress is then redrawn in place), and, for a Windows program built
// for the window subsystem, reaching its parent's console at all.

namespace platform {

enum class StandardStream { Output, Error };

// True when `stream` goes to a terminal (a console on Windows) rather than a file
// or a pipe. Any thread.
bool IsTerminal(StandardStream stream);

// Connects standard output and error to the console of the process that started
// this one, where they are not already redirected. Nothing to do on Linux, where a
// program always inherits them. Main thread, at start, before anything is printed.
void UseParentConsole();

// What the window needs of the system, for the launcher's --help: "an X11 or
// Wayland display" on Linux; empty on Windows, where a window is always possible.
// Any thread.
const char* WindowRequirement();

}  // namespace platform
