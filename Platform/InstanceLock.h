#pragma once
// One program instance per folder: an exclusive lock on a file, held for as long
// as the lock object lives. The system releases it when the process ends, however
// it ends (also when killed), so a crashed launcher never leaves a stale lock.
// The lock is not passed on to programs the process starts.

#include <memory>
#include <string>

namespace platform {

enum class InstanceLockState {
  Held,           // this process holds the lock
  HeldElsewhere,  // another process holds it
  Failed,         // the lock file could not be opened or locked (SystemErrorText says why)
};

class InstanceLock {
 public:
  // Opens the file at `path` (created empty when missing) and takes an exclusive
  // lock on it without waiting. Only a regular file is locked: a symbolic link at
  // the path (dangling or not) is neither followed nor created through, and a
  // folder, FIFO or device fails at once without waiting for it. Never throws; the
  // outcome is in State(). Any thread.
  static InstanceLock TryTake(const std::string& path);

  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  // Releases the lock (when held) and closes the file.
  ~InstanceLock();

  InstanceLockState State() const { return state_; }
  // The system error code and its text when State() is Failed; 0 and "" otherwise.
  // A path that is no regular file gives a code and a text that say what it is.
  int SystemError() const { return systemError_; }
  std::string SystemErrorText() const;

 private:
  struct OpenFile;  // the backend's open lock file
  InstanceLock(std::unique_ptr<OpenFile> file, InstanceLockState state, int system_error);

  std::unique_ptr<OpenFile> file_;
  InstanceLockState state_ = InstanceLockState::Failed;
  int systemError_ = 0;
};

}  // namespace platform
