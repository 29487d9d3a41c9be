/*
 * Routes each box through one process-wide handler, falling back to standard error when none is
 * set. The handler sits behind a mutex that is held only to copy or swap it, never while a box is
 * shown. The recorder builds on that swap: it installs itself and puts the previous handler back
 * on destruction.
 */
#include "Framework/MessageBox.h"

#include <cstdio>
#include <utility>

#include "Framework/RunLog.h"

namespace platform {
namespace {

// A function-local static is built on first use, so it is ready even for calls made during static
// initialisation.
std::mutex& HandlerMutex() {
  static std::mutex mutex;
  return mutex;
}

MessageBoxHandler& CurrentHandler() {
  static MessageBoxHandler handler;
  return handler;
}

}  // namespace

void WriteMessageBoxToStandardError(const MessageBoxRequest& request) {
  std::string line = request.caption + ": " + request.text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void ShowMessageBox(std::string_view text, std::string_view caption, MessageIcon icon) {
  MessageBoxRequest request{std::string(text), std::string(caption), icon};
  // Every box the player sees is in the run log too, whoever shows it.
  LogLine("message box \"" + request.caption + "\": " + request.text);
  MessageBoxHandler handler;
  {
    std::lock_guard lock(HandlerMutex());
    // Called through a copy, outside the lock, so a handler may itself show a box or replace the
    // handler.
    handler = CurrentHandler();
  }
  if (handler) {
    handler(request);
  } else {
    WriteMessageBoxToStandardError(request);
  }
}

namespace {
// Written once at start-up, before other threads run; read-only afterwards.
std::string& ApplicationTitle() {
  static std::string title(kApplicationTitle);
  return title;
}
}  // namespace

void SetApplicationTitle(std::string title) { ApplicationTitle() = std::move(title); }

void ShowExceptionBox(std::string_view message) {
  ShowMessageBox(message, ApplicationTitle(), MessageIcon::Error);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard lock(HandlerMutex());
  return std::exchange(CurrentHandler(), std::move(handler));
}

MessageBoxRecorder::MessageBoxRecorder() {
  // The handler captures this, so the recorder must outlive its installation. Nested recorders
  // must end in reverse order, or an outer one's handler would be reinstalled after its death.
  previous_ = SetMessageBoxHandler([this](const MessageBoxRequest& request) {
    std::lock_guard lock(mutex_);
    boxes_.push_back(request);
  });
}

MessageBoxRecorder::~MessageBoxRecorder() { SetMessageBoxHandler(std::move(previous_)); }

std::vector<MessageBoxRequest> MessageBoxRecorder::Boxes() const {
  std::lock_guard lock(mutex_);
  return boxes_;
}

void MessageBoxRecorder::Clear() {
  std::lock_guard lock(mutex_);
  boxes_.clear();
}

}  // namespace platform
