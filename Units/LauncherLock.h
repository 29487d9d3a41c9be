#pragma once
// One launcher per installation. Two launchers writing the same files at once
// break the installation, so every mode that may write (the window and the
// headless run) holds an exclusive lock on a file in the launcher's folder for its
// whole life; the update script waits for that lock before it replaces the
// launcher (Units/DownloaderThread/SelfUpdate.cpp).

#include <string>

// The lock file's name in the launcher's folder.
inline constexpr const char* kLauncherLockName = "launcher.lock";

// The text shown when another launcher holds the lock of `folder`.
std::string AlreadyRunningText(const std::string& folder);

enum class LauncherLockResult {
  Held,            // this launcher holds the lock until the process ends
  NotLockable,     // the lock file cannot be created; going on without it
  AlreadyRunning,  // another launcher holds it; the player has been told
};

// Takes the lock of the current folder (the launcher's own) and keeps it until the
// process ends. When another launcher holds it, shows AlreadyRunningText through
// the current message box handler, titled with the launcher's message title, and returns AlreadyRunning: the caller then ends
// without touching anything. A lock file that cannot be created (a read-only
// installation, where nothing can be written anyway) is reported on standard
// error (NotLockable) and the launcher goes on without the lock. Main thread, once, at start.
LauncherLockResult TakeLauncherLock();
