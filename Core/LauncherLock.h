#pragma once
// One launcher per installation. Two launchers writing the same files at once
// break the installation, so every mode that may write (the window and the
// headless run) holds an exclusive lock on a file in the launcher's folder for its
// whole life; the update script waits for that lock before it replaces the
// launcher (Engine/SelfUpdate.cpp).

#include <string>

// The lock file's name in the launcher's folder.
inline constexpr const char* kLauncherLockName = "launcher.lock";

// The text shown when another launcher holds the lock of `folder`.
std::string AlreadyRunningText(const std::string& folder);

// The text shown when the lock file at `path` cannot be locked, for `reason`.
std::string NotLockableText(const std::string& path, const std::string& reason);

enum class LauncherLockResult {
  Held,            // this launcher holds the lock until the process ends
  NotLockable,     // the lock cannot be taken; the player has been told
  AlreadyRunning,  // another launcher holds it; the player has been told
};

// Takes the lock of the current folder (the launcher's own) and keeps it until the
// process ends. When another launcher holds it, shows AlreadyRunningText through
// the current message box handler, titled with the launcher's message title, and
// returns AlreadyRunning. When it cannot be taken for any other reason (a folder, a
// FIFO or a link at the lock's name, a read-only folder), shows NotLockableText and
// returns NotLockable: without the lock no launcher can tell that another one is
// writing the same files, so the launcher fails closed. In both cases the caller
// ends without touching anything. Main thread, once, at start.
LauncherLockResult TakeLauncherLock();
