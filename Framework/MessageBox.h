#pragma once
// Message boxes without an owner window, callable from any thread.
//
// One process-wide handler shows every box. The default one writes a single line
// "caption: text" to standard error and answers OK at once (headless mode); the GUI
// installs a handler that shows an SDL message box; tests install a
// MessageBoxRecorder. The caller's thread waits until the handler returns, as it
// would wait for the player to close a modal box.

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class MessageIcon { None, Error, Warning, Information };

struct MessageBoxRequest {
  std::string text;
  std::string caption;
  MessageIcon icon = MessageIcon::None;
};

using MessageBoxHandler = std::function<void(const MessageBoxRequest&)>;

// Shows a box through the current handler. Any thread. Does not throw unless the
// handler does.
void ShowMessageBox(std::string_view text, std::string_view caption, MessageIcon icon);

// The application's standard display of an exception that a handler caught: the
// message as text, the application's title as caption, the error icon.
void ShowExceptionBox(std::string_view message);

// The caption ShowExceptionBox uses until SetApplicationTitle changes it.
inline constexpr std::string_view kApplicationTitle = "Tarnholt";

// Sets the caption of ShowExceptionBox (the maker's name for the application).
// Main thread at start-up, before other threads show boxes.
void SetApplicationTitle(std::string title);

// Replaces the process-wide handler and returns the previous one. An empty handler
// restores the standard-error default. Call while no other thread shows boxes.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// Writes "caption: text" to standard error: the headless handler.
void WriteMessageBoxToStandardError(const MessageBoxRequest& request);

// Test helper: while alive, every box is recorded instead of shown. Thread-safe.
class MessageBoxRecorder {
 public:
  MessageBoxRecorder();
  ~MessageBoxRecorder();
  MessageBoxRecorder(const MessageBoxRecorder&) = delete;
  MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

  std::vector<MessageBoxRequest> Boxes() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<MessageBoxRequest> boxes_;
  MessageBoxHandler previous_;
};

}  // namespace platform
