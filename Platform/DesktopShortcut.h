#pragma once
// The desktop shortcut that starts the launcher: a desktop entry file
// (freedesktop.org "Desktop Entry") with the launcher's icon beside it on Linux, a
// shell link (.lnk) on Windows.

#include <string>

namespace platform {

// Writes or replaces the shortcut `name` on the user's desktop that starts `target`
// in `working_folder`, with `description` as its comment. An empty `name` writes
// nothing. Failures are ignored (the shortcut is a convenience). Main thread; does
// not throw.
void CreateDesktopShortcut(const std::string& target, const std::string& name, const std::string& working_folder,
                           const std::string& description);

}  // namespace platform
