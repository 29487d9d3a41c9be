#pragma once
// The desktop shortcut that starts the launcher (Platform/DesktopShortcut.h: a
// desktop entry with the launcher's icon on Linux, a shell link on Windows).

#include <string>

// Writes or replaces the shortcut `name` on the user's desktop that starts `target`
// in `working_folder`, with `description` as its comment. An empty `name` writes
// nothing. Write failures are ignored (the shortcut is a convenience). Main
// thread; does not throw.
void CreateDesktopIcon(const std::string& target, const std::string& name, const std::string& working_folder,
                       const std::string& description);
