#pragma once
// Taskbar progress: the interface the window may hold for its taskbar button.
// Linux desktops have no such interface yet, so the window's member is null (the
// run then skips every taskbar call); tests install a recorder.

#include <cstdint>

namespace platform {

enum class TaskbarProgressState { NoProgress, Normal };

class ITaskbarProgress {
 public:
  virtual ~ITaskbarProgress() = default;
  // Both are called on the main thread.
  virtual void SetProgressState(TaskbarProgressState state) = 0;
  virtual void SetProgressValue(std::uint64_t completed, std::uint64_t total) = 0;
};

}  // namespace platform
