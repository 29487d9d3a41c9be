// The Windows build has no window yet: the windowed launcher says so and points to
// the headless one. The message boxes stay on standard error.
#include "Platform/Exception.h"
#include "Platform/Window.h"

namespace platform {

std::unique_ptr<IWindowSystem> OpenWindowSystem() {
  throw Exception("the window is not built for Windows yet");
}

void UseWindowSystemMessageBoxes() {}

}  // namespace platform
