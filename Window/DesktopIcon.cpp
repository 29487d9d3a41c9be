/*
 * Passes the four texts on unchanged; the platform layer decides how a shortcut is written.
 */
#include "Window/DesktopIcon.h"

#include "Platform/DesktopShortcut.h"

void CreateDesktopIcon(const std::string& target, const std::string& name, const std::string& working_folder,
                       const std::string& description) {
  platform::CreateDesktopShortcut(target, name, working_folder, description);
}
