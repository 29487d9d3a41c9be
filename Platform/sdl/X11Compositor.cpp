/*
 * Asks the X server, over a connection opened and closed within the call, for the id of a 32-bit
 * TrueColor visual, and gives it only while some client owns the screen's compositing-manager
 * selection.
 */
#include "Platform/sdl/X11Compositor.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace platform::sdl {

std::string CompositedArgbVisualId() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return {};
  std::string visual_id;
  const int screen = DefaultScreen(display);
  const std::string selection = "_NET_WM_CM_S" + std::to_string(screen);
  const Atom atom = XInternAtom(display, selection.c_str(), False);
  if (XGetSelectionOwner(display, atom) != None) {
    XVisualInfo info{};
    if (XMatchVisualInfo(display, screen, 32, TrueColor, &info) != 0) visual_id = std::to_string(info.visualid);
  }
  XCloseDisplay(display);
  return visual_id;
}

}  // namespace platform::sdl
