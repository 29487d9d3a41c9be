/*
 * Decides at start whether this process may go on: one attempt at the lock file becomes a result
 * for the caller and, on refusal, a message box whose wording the two text functions build.
 */
#include "Core/LauncherLock.h"

#include <optional>

#include "Platform/Files.h"
#include "Platform/InstanceLock.h"
#include "Framework/MessageBox.h"
#include "Core/Branding.h"

std::string AlreadyRunningText(const std::string& folder) {
  return "The game's launcher is already running in " + folder + ".";
}

std::string NotLockableText(const std::string& path, const std::string& reason) {
  return "The launcher cannot lock " + path + " (" + reason +
         "), so it cannot make sure that no other launcher is changing this installation. Remove what stands at that "
         "name, or make the folder writable, and start the launcher again.";
}

LauncherLockResult TakeLauncherLock() {
  // Held for the rest of the process; the system releases it when the process ends.
  static std::optional<platform::InstanceLock> held;
  platform::InstanceLock lock = platform::InstanceLock::TryTake(kLauncherLockName);
  switch (lock.State()) {
    case platform::InstanceLockState::Held:
      // Moved into the static because the local `lock` is destroyed when this call returns.
      held.emplace(std::move(lock));
      return LauncherLockResult::Held;
    case platform::InstanceLockState::HeldElsewhere:
      platform::ShowMessageBox(AlreadyRunningText(platform::ExecutableFolder()), LauncherBranding().messageTitle,
                               platform::MessageIcon::Information);
      return LauncherLockResult::AlreadyRunning;
    case platform::InstanceLockState::Failed:
      // Leaves the switch for the refusal below, where `lock` has not been moved from and can
      // still give its error text.
      break;
  }
  // Folder and name are joined directly, so the folder must end in a separator.
  platform::ShowMessageBox(NotLockableText(platform::ExecutableFolder() + kLauncherLockName, lock.SystemErrorText()),
                           platform::kApplicationTitle, platform::MessageIcon::Error);
  return LauncherLockResult::NotLockable;
}
