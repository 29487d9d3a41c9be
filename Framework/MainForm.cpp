/*
 * Passes a message to one replaceable handler, which is looked up on the main thread when the
 * queued call runs, not when the message is sent.
 */
#include "Framework/MainForm.h"

#include <mutex>

#include "Framework/MainThread.h"

namespace platform {
namespace {

std::mutex g_mutex;
MainFormMessageHandler g_handler;

}  // namespace

void SetMainFormMessageHandler(MainFormMessageHandler handler) {
  std::lock_guard lock(g_mutex);
  g_handler = std::move(handler);
}

void SendMessageToMainForm(unsigned message) {
  MainThreadQueue::Instance().Send([message] {
    MainFormMessageHandler handler;
    {
      std::lock_guard lock(g_mutex);
      // The copy lets the handler run without the lock, so it can replace itself without deadlock.
      handler = g_handler;
    }
    if (handler) handler(message);
  });
}

}  // namespace platform
