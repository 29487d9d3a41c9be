#include "Platform/sdl/X11Display.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <string>
#include <type_traits>

#include "Framework/Graphics/DisplayScale.h"
#include "Platform/sdl/SdlLibrary.h"

namespace platform::sdl {
namespace {

// Xlib, loaded with dlopen like SDL itself (SDL loads it too on X11): the launcher
// without a window never maps it.
struct XlibFunctions {
  decltype(&::XOpenDisplay) open_display = nullptr;
  decltype(&::XCloseDisplay) close_display = nullptr;
  decltype(&::XInternAtom) intern_atom = nullptr;
  decltype(&::XGetSelectionOwner) get_selection_owner = nullptr;
  decltype(&::XMatchVisualInfo) match_visual_info = nullptr;
  decltype(&::XQueryPointer) query_pointer = nullptr;
  decltype(&::XTranslateCoordinates) translate_coordinates = nullptr;
};

// The table, or null when Xlib or one of its functions is missing (then the
// callers answer as they do without an X display). Loaded on first use; main
// thread.
const XlibFunctions* Xlib() {
  static const XlibFunctions* const loaded = []() -> const XlibFunctions* {
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
    if (library == nullptr) return nullptr;
    static XlibFunctions functions;
    const auto resolve = [library](auto& function, const char* name) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
      return function != nullptr;
    };
    const bool complete = resolve(functions.open_display, "XOpenDisplay") &&
                          resolve(functions.close_display, "XCloseDisplay") &&
                          resolve(functions.intern_atom, "XInternAtom") &&
                          resolve(functions.get_selection_owner, "XGetSelectionOwner") &&
                          resolve(functions.match_visual_info, "XMatchVisualInfo") &&
                          resolve(functions.query_pointer, "XQueryPointer") &&
                          resolve(functions.translate_coordinates, "XTranslateCoordinates");
    return complete ? &functions : nullptr;
  }();
  return loaded;
}

}  // namespace

std::string CompositedArgbVisualId() {
  const XlibFunctions* x = Xlib();
  if (x == nullptr) return {};
  Display* display = x->open_display(nullptr);
  if (display == nullptr) return {};
  std::string visual_id;
  const int screen = DefaultScreen(display);
  const std::string selection = "_NET_WM_CM_S" + std::to_string(screen);
  const Atom atom = x->intern_atom(display, selection.c_str(), False);
  if (x->get_selection_owner(display, atom) != None) {
    XVisualInfo info{};
    if (x->match_visual_info(display, screen, 32, TrueColor, &info) != 0) visual_id = std::to_string(info.visualid);
  }
  x->close_display(display);
  return visual_id;
}

bool PointerOnScreen(int& x, int& y) {
  const XlibFunctions* xlib = Xlib();
  if (xlib == nullptr) return false;
  // One connection for the life of the process, opened on first use.
  static Display* display = xlib->open_display(nullptr);
  if (display == nullptr) return false;
  Window root = 0, child = 0;
  int window_x = 0, window_y = 0;
  unsigned int mask = 0;
  return xlib->query_pointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &window_x, &window_y,
                             &mask) != 0;
}

bool WindowOnScreen(SDL_Window* window, int& x, int& y) {
  const XlibFunctions* xlib = Xlib();
  if (xlib == nullptr) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (Sdl().SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;
  Display* display = info.info.x11.display;
  Window child = 0;
  return xlib->translate_coordinates(display, info.info.x11.window, DefaultRootWindow(display), 0, 0, &x, &y,
                                     &child) != 0;
}

std::optional<int> XftDpi() {
  const XlibFunctions* xlib = Xlib();
  if (xlib == nullptr) return std::nullopt;
  // Xlib is loaded already (Xlib() above); this only finds one more function in it.
  void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) return std::nullopt;
  const auto resource_string = reinterpret_cast<decltype(&::XResourceManagerString)>(dlsym(library, "XResourceManagerString"));
  dlclose(library);
  if (resource_string == nullptr) return std::nullopt;
  // A connection of its own: the database is read when a connection opens.
  Display* display = xlib->open_display(nullptr);
  if (display == nullptr) return std::nullopt;
  const char* resources = resource_string(display);
  const std::optional<int> dpi = resources != nullptr ? XftDpiOf(resources) : std::nullopt;
  xlib->close_display(display);
  return dpi;
}

}  // namespace platform::sdl
