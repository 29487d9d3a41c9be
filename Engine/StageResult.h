#pragma once
// How a step of an update run ends: done, or failed with its cause. The cause says
// what failed (the text and caption of the box that tells the player, the file and
// the system's error behind it, or the server's reply) and whether the player was
// shown it already. The steps of a run (list, check, download, trust, removal,
// self-update) return it to their caller; only the run's driver, the window and the
// headless front end turn it into boxes and process exits.
//
// The platform layer's Status and ErrorOr (Platform/SystemError.h) stay the results
// of single system calls; a step wraps their SystemError in its cause.

#include <optional>
#include <string>
#include <utility>

#include "Platform/SystemError.h"

// Whether the player has seen a failure's box.
enum class Shown { No, Yes };

struct FailureCause {
  std::string text{};              // what failed, as the box says it
  std::string caption{};           // the box's caption
  std::string path{};              // the file it concerns, if any
  platform::SystemError system{};  // the system's error behind it; code 0 when none
  std::string serverText{};        // the server's reply that was not what was asked, if any
  Shown shown = Shown::No;
};

class [[nodiscard]] StageResult {
 public:
  StageResult() = default;  // done
  StageResult(FailureCause cause) : cause_(std::move(cause)) {}  // NOLINT: a failure converts

  // A failure whose box was shown where it was found.
  static StageResult ShownFailure() { return FailureCause{.shown = Shown::Yes}; }
  // A failure of the system call on `path`, not shown yet.
  static StageResult SystemFailure(platform::SystemError error, std::string path) {
    return FailureCause{.path = std::move(path), .system = std::move(error)};
  }
  // A platform result on `path`: done, or its system error.
  static StageResult FromStatus(const platform::Status& status, std::string path) {
    if (status) return {};
    return SystemFailure(status.Error(), std::move(path));
  }

  explicit operator bool() const { return !cause_; }
  bool Done() const { return !cause_; }
  // The failure's cause. Only after a failure.
  const FailureCause& Cause() const { return *cause_; }
  bool WasShown() const { return cause_ && cause_->shown == Shown::Yes; }

 private:
  std::optional<FailureCause> cause_;
};
