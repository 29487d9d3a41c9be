#pragma once
// Messages to the application's main form, our stand-in for SendMessageW to
// TApplication::MainFormHandle: a synchronous call on the main-thread queue to the
// handler that the main form registered.

#include <functional>

namespace platform {

// WM_USER + 1: an update run has ended.
inline constexpr unsigned kUpdateRunEndedMessage = 0x0401;

using MainFormMessageHandler = std::function<void(unsigned message)>;

// Registers the main form's handler (main thread). An empty handler removes it.
void SetMainFormMessageHandler(MainFormMessageHandler handler);

// Delivers `message` to the main form's handler on the main thread and waits until
// it has returned. Without a handler the message is dropped. Any thread.
void SendMessageToMainForm(unsigned message);

}  // namespace platform
