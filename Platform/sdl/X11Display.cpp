/*
 * Puts the window system's questions to the X server and cuts window shapes, through Xlib and
 * extension functions found with dlopen and dlsym on first use. The free functions start from the
 * cached Xlib() table and give their empty or false answer when it is null; shape and XFIXES calls
 * also need their entry in Extensions(). Calls about an SDL window run on SDL's own X connection,
 * obtained by X11WindowOf. The others open separate connections, so CompositorWatch can drain its
 * queue without taking events from SDL.
 */
#include "Platform/sdl/X11Display.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>
#include <dlfcn.h>

#include <string>
#include <type_traits>
#include <vector>

#include "Framework/Graphics/DisplayScale.h"
#include "Platform/sdl/SdlLibrary.h"

namespace platform::sdl {
namespace {

// Xlib, loaded with dlopen like SDL itself (SDL loads it too on X11): the launcher
// without a window never maps it.
struct XlibFunctions {
  // decltype takes each type from the Xlib header without using the function, so these members
  // create no link-time need for libX11.
  decltype(&::XOpenDisplay) open_display = nullptr;
  decltype(&::XCloseDisplay) close_display = nullptr;
  decltype(&::XInternAtom) intern_atom = nullptr;
  decltype(&::XGetSelectionOwner) get_selection_owner = nullptr;
  decltype(&::XMatchVisualInfo) match_visual_info = nullptr;
  decltype(&::XQueryPointer) query_pointer = nullptr;
  decltype(&::XTranslateCoordinates) translate_coordinates = nullptr;
  decltype(&::XPending) pending = nullptr;
  decltype(&::XNextEvent) next_event = nullptr;
  decltype(&::XFlush) flush = nullptr;
};

// The X extensions, loaded the same way; a missing one leaves its functions null.
struct ExtensionFunctions {
  decltype(&::XFixesQueryExtension) fixes_query_extension = nullptr;
  decltype(&::XFixesSelectSelectionInput) fixes_select_selection_input = nullptr;
  decltype(&::XShapeCombineRectangles) shape_combine_rectangles = nullptr;
  decltype(&::XShapeCombineMask) shape_combine_mask = nullptr;
};

// A null library also ends in a null function, so callers can pass on a dlopen result unchecked.
template <typename Function>
bool Resolve(void* library, Function& function, const char* name) {
  function = library != nullptr ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
  return function != nullptr;
}

// The table, or null when Xlib or one of its functions is missing (then the
// callers answer as they do without an X display). Loaded on first use; main
// thread.
const XlibFunctions* Xlib() {
  // The static runs its initialiser once, so a failed load is remembered too and not tried again.
  // The library handle stays open because the table points into it.
  static const XlibFunctions* const loaded = []() -> const XlibFunctions* {
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
    if (library == nullptr) return nullptr;
    static XlibFunctions functions;
    const auto resolve = [library](auto& function, const char* name) {
      // `function` is a reference, so decltype gives a reference type; stripping it makes the cast
      // yield a plain function pointer.
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
      return function != nullptr;
    };
    const bool complete = resolve(functions.open_display, "XOpenDisplay") &&
                          resolve(functions.close_display, "XCloseDisplay") &&
                          resolve(functions.intern_atom, "XInternAtom") &&
                          resolve(functions.get_selection_owner, "XGetSelectionOwner") &&
                          resolve(functions.match_visual_info, "XMatchVisualInfo") &&
                          resolve(functions.query_pointer, "XQueryPointer") &&
                          resolve(functions.translate_coordinates, "XTranslateCoordinates") &&
                          resolve(functions.pending, "XPending") && resolve(functions.next_event, "XNextEvent") &&
                          resolve(functions.flush, "XFlush");
    // A partly filled table is never handed out, so callers test the table once and not each
    // entry.
    return complete ? &functions : nullptr;
  }();
  return loaded;
}

const ExtensionFunctions& Extensions() {
  static const ExtensionFunctions loaded = [] {
    ExtensionFunctions functions;
    void* fixes = dlopen("libXfixes.so.3", RTLD_NOW | RTLD_GLOBAL);
    if (!Resolve(fixes, functions.fixes_query_extension, "XFixesQueryExtension") ||
        !Resolve(fixes, functions.fixes_select_selection_input, "XFixesSelectSelectionInput")) {
      // The second name is looked up only after the first was found, so clearing the first leaves
      // both null on any failure. Testing either pointer therefore covers the pair; the shape pair
      // below works the same way.
      functions.fixes_query_extension = nullptr;
    }
    void* shape = dlopen("libXext.so.6", RTLD_NOW | RTLD_GLOBAL);
    if (!Resolve(shape, functions.shape_combine_rectangles, "XShapeCombineRectangles") ||
        !Resolve(shape, functions.shape_combine_mask, "XShapeCombineMask")) {
      functions.shape_combine_rectangles = nullptr;
    }
    return functions;
  }();
  return loaded;
}

// The X display and window behind `window`; false when it is not an X11 window.
bool X11WindowOf(SDL_Window* window, Display*& display, Window& x_window) {
  SDL_SysWMinfo info;
  // SDL reads the version to know which layout of the struct the caller was built with, so it must
  // be set before the query.
  SDL_VERSION(&info.version);
  // The subsystem is checked before info.x11 is read, because that member shares a union with
  // those of other window systems.
  if (Sdl().SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;
  display = info.info.x11.display;
  x_window = info.info.x11.window;
  return true;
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
    // The id is written in decimal: visual 0x5a becomes "90". Without a match the string stays
    // empty.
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
  // The answer is also false when the pointer is on another X screen than the default one.
  return xlib->query_pointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &window_x, &window_y,
                             &mask) != 0;
}

bool WindowOnScreen(SDL_Window* window, int& x, int& y) {
  const XlibFunctions* xlib = Xlib();
  Display* display = nullptr;
  Window x_window = 0;
  if (xlib == nullptr || !X11WindowOf(window, display, x_window)) return false;
  Window child = 0;
  // Translates the window's own corner (0, 0) to root coordinates, which counts any frame around
  // it: a window at (4, 24) inside a frame at (100, 50) gives (104, 74). The display is SDL's and
  // must not be closed here.
  return xlib->translate_coordinates(display, x_window, DefaultRootWindow(display), 0, 0, &x, &y, &child) != 0;
}

CompositorWatch::CompositorWatch() {
  const XlibFunctions* xlib = Xlib();
  const ExtensionFunctions& extensions = Extensions();
  if (xlib == nullptr || extensions.fixes_query_extension == nullptr) return;
  display_ = xlib->open_display(nullptr);
  if (display_ == nullptr) return;
  int error_base = 0;
  if (extensions.fixes_query_extension(display_, &event_base_, &error_base) == 0) {
    xlib->close_display(display_);
    // A null display_ marks the watch as off; Changed() and the destructor test it.
    display_ = nullptr;
    return;
  }
  const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display_));
  selection_ = xlib->intern_atom(display_, selection.c_str(), False);
  // The destroy and close notices cover a manager that ends without giving the selection up.
  // Selecting them before the owner is first read means a change in between still leaves a notice.
  extensions.fixes_select_selection_input(display_, DefaultRootWindow(display_), selection_,
                                          XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                              XFixesSelectionClientCloseNotifyMask);
  reported_ = Current();
}

CompositorWatch::~CompositorWatch() {
  if (display_ != nullptr) Xlib()->close_display(display_);
}

// Needs a non-null display_, which both callers have checked.
Composition CompositorWatch::Current() const {
  return Xlib()->get_selection_owner(display_, selection_) != None ? Composition::Composited
                                                                   : Composition::Uncomposited;
}

std::optional<Composition> CompositorWatch::Changed() {
  if (display_ == nullptr) return std::nullopt;
  const XlibFunctions* xlib = Xlib();
  bool noticed = false;
  // Empties the queue, so several notices lead to one answer; next_event would block if nothing
  // were pending.
  while (xlib->pending(display_) > 0) {
    XEvent event;
    xlib->next_event(display_, &event);
    noticed = noticed || event.type == event_base_ + XFixesSelectionNotify;
  }
  if (!noticed) return std::nullopt;
  // The notices say that the owner changed; the server says who owns it now.
  const Composition now = Current();
  // A manager that stops and is replaced between two calls leaves notices but the same state, so
  // nothing is reported.
  if (now == reported_) return std::nullopt;
  reported_ = now;
  return now;
}

bool CutWindowToMask(SDL_Window* window, const TBitmap& mask) {
  const XlibFunctions* xlib = Xlib();
  const ExtensionFunctions& extensions = Extensions();
  Display* display = nullptr;
  Window x_window = 0;
  if (xlib == nullptr || extensions.shape_combine_rectangles == nullptr || !X11WindowOf(window, display, x_window)) {
    return false;
  }
  // One rectangle per run of kept pixels in each row, rows from the top.
  std::vector<XRectangle> runs;
  for (int y = 0; y < mask.Height(); ++y) {
    const auto row = mask.Row(y);
    for (int x = 0; x < mask.Width();) {
      if (row[static_cast<std::size_t>(x)].a == 0) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < mask.Width() && row[static_cast<std::size_t>(x)].a != 0) ++x;
      // Alphas 0, 255, 255, 0, 9 in row y give two runs: x 1 with width 2, and x 4 with width 1.
      runs.push_back(XRectangle{static_cast<short>(start), static_cast<short>(y),
                                static_cast<unsigned short>(x - start), 1});
    }
  }
  // YXBanded promises the server rectangles sorted by row and then by x, which the loops above
  // produce. ShapeSet replaces any earlier cut; a fully transparent mask gives no runs and so an
  // empty shape.
  extensions.shape_combine_rectangles(display, x_window, ShapeBounding, 0, 0, runs.data(),
                                      static_cast<int>(runs.size()), ShapeSet, YXBanded);
  // Xlib buffers requests; without the flush the cut would wait for later traffic on SDL's
  // connection.
  xlib->flush(display);
  return true;
}

bool UncutWindow(SDL_Window* window) {
  const XlibFunctions* xlib = Xlib();
  const ExtensionFunctions& extensions = Extensions();
  Display* display = nullptr;
  Window x_window = 0;
  if (xlib == nullptr || extensions.shape_combine_mask == nullptr || !X11WindowOf(window, display, x_window)) {
    return false;
  }
  // A mask of None removes the bounding shape instead of setting one.
  extensions.shape_combine_mask(display, x_window, ShapeBounding, 0, 0, None, ShapeSet);
  xlib->flush(display);
  return true;
}

std::optional<int> XftDpi() {
  const XlibFunctions* xlib = Xlib();
  if (xlib == nullptr) return std::nullopt;
  // Xlib is loaded already (Xlib() above); this only finds one more function in it.
  void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) return std::nullopt;
  // Looked up apart from the table, so that its absence costs only the DPI and not all of Xlib().
  const auto resource_string = reinterpret_cast<decltype(&::XResourceManagerString)>(dlsym(library, "XResourceManagerString"));
  // Drops just the reference taken above; the handle that Xlib() keeps leaves the function valid.
  dlclose(library);
  if (resource_string == nullptr) return std::nullopt;
  // A connection of its own: the database is read when a connection opens.
  Display* display = xlib->open_display(nullptr);
  if (display == nullptr) return std::nullopt;
  const char* resources = resource_string(display);
  // The resource string belongs to the display, so it is parsed before the connection closes.
  const std::optional<int> dpi = resources != nullptr ? XftDpiOf(resources) : std::nullopt;
  xlib->close_display(display);
  return dpi;
}

}  // namespace platform::sdl
