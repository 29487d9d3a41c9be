#pragma once
// What the window system asks of the X server directly: whether a compositing
// manager runs (it owns the selection _NET_WM_CM_S<screen>) and, if so, a 32-bit
// TrueColor visual whose fourth byte it reads as alpha; when that manager starts
// and stops; a window's shape cut by hand; where the pointer is on the screen
// while a window is dragged; and where a window really is. Main thread.

#include <optional>
#include <string>

#include "Framework/Graphics/Bitmap.h"

struct SDL_Window;
struct _XDisplay;

namespace platform::sdl {

// Whether a compositing manager blends windows with the desktop.
enum class Composition { Composited, Uncomposited };

// Follows the owner of the selection _NET_WM_CM_S<screen> (a compositing manager
// takes it when it starts; it goes when the manager ends) through the XFIXES
// extension, on a connection of its own. Without X or XFIXES it never reports a
// change. Main thread.
class CompositorWatch {
 public:
  CompositorWatch();
  ~CompositorWatch();
  CompositorWatch(const CompositorWatch&) = delete;
  CompositorWatch& operator=(const CompositorWatch&) = delete;

  // Reads the notices that have arrived, without waiting; the composition when it
  // differs from the one reported last (or found at the start), else nothing.
  std::optional<Composition> Changed();

 private:
  Composition Current() const;

  _XDisplay* display_ = nullptr;
  unsigned long selection_ = 0;  // the selection's atom
  int event_base_ = 0;
  Composition reported_ = Composition::Uncomposited;
};

// Cuts `window` down to the pixels of `mask` whose alpha is not 0 (the X shape
// extension, for a window that SDL did not make shaped). False when the window is
// not an X11 window or the extension is missing.
bool CutWindowToMask(SDL_Window* window, const TBitmap& mask);
// Takes any such cut off `window`: the whole rectangle shows again.
bool UncutWindow(SDL_Window* window);

// The decimal X visual id of an ARGB visual when a compositor runs; empty when
// there is no compositor, no such visual, or no X display (Wayland without
// XWayland): the backdrop then falls back to a shaped window.
std::string CompositedArgbVisualId();

// The pointer's position on the screen, asked of the server (SDL's global mouse
// state can lag behind while the pointer is captured). False without X.
bool PointerOnScreen(int& x, int& y);

// The screen position of `window`'s top-left corner, asked of the X server. SDL's
// own idea of it is wrong under a reparenting window manager (it adds the frame's
// offset to the root coordinates the manager reports, so the position doubles).
// False when the window is not an X11 window.
bool WindowOnScreen(SDL_Window* window, int& x, int& y);

// The desktop's resolution for text as the X resource database says it
// ("Xft.dpi", which desktops set from their scale setting and `xrdb` sets by
// hand); empty without X or without the resource.
std::optional<int> XftDpi();

}  // namespace platform::sdl
