#pragma once
// Progress on a window's taskbar button through the shell's ITaskbarList3
// (Windows 7 and later). Main thread; COM is initialised there by the window
// system.

#include <windows.h>

#include <memory>

#include "Platform/Taskbar.h"

namespace platform::win32 {

// The taskbar progress of `window`'s button, or null when the system has no
// ITaskbarList3 (before Windows 7, or a shell without a taskbar).
std::unique_ptr<ITaskbarProgress> OpenTaskbarList(HWND window);

}  // namespace platform::win32
