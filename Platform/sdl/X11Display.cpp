#include "Platform/sdl/X11Display.h"

#include <SDL.h>
#include <SDL_syswm.h>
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

bool PointerOnScreen(int& x, int& y) {
  // One connection for the life of the process, opened on first use.
  static Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  Window root = 0, child = 0;
  int window_x = 0, window_y = 0;
  unsigned int mask = 0;
  return XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &window_x, &window_y, &mask) != 0;
}

bool WindowOnScreen(SDL_Window* window, int& x, int& y) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;
  Display* display = info.info.x11.display;
  Window child = 0;
  return XTranslateCoordinates(display, info.info.x11.window, DefaultRootWindow(display), 0, 0, &x, &y, &child) !=
         0;
}

}  // namespace platform::sdl
