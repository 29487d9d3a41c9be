/*
 * Tries once for the installation's lock file and turns the outcome into one of three results.
 * Only a lock held elsewhere shows a message box; a failed attempt is written to standard error
 * and returned as NotLockable.
 */
#include "Units/LauncherLock.h"

#include <cstdio>
#include <optional>

#include "Platform/Files.h"
#include "Platform/InstanceLock.h"
#include "Platform/MessageBox.h"
#include "Units/Branding.h"

std::string AlreadyRunningText(const std::string& folder) {
  return "The game's launcher is already running in " + folder + ".";
}

LauncherLockResult TakeLauncherLock() {
  // Held for the rest of the process; the system releases it when the process ends.
  static std::optional<platform::InstanceLock> held;
  platform::InstanceLock lock = platform::InstanceLock::TryTake(kLauncherLockName);
  switch (lock.State()) {
    case platform::InstanceLockState::Held:
      // The lock moves into the static because the local one ends with this function.
      held.emplace(std::move(lock));
      return LauncherLockResult::Held;
    case platform::InstanceLockState::HeldElsewhere:
      platform::ShowMessageBox(AlreadyRunningText(platform::ExecutableFolder()), LauncherBranding().messageTitle,
                               platform::MessageIcon::Information);
      return LauncherLockResult::AlreadyRunning;
    case platform::InstanceLockState::Failed:
      // Leaves the switch with `lock` still alive, since its error text is read below.
      break;
  }
  std::fprintf(stderr, "launcher: cannot lock %s%s (%s); going on without the one-launcher check\n",
               platform::ExecutableFolder().c_str(), kLauncherLockName, lock.SystemErrorText().c_str());
  return LauncherLockResult::NotLockable;
}
