#pragma once
// What the window system asks of the X server directly: whether a compositing
// manager runs (it owns the selection _NET_WM_CM_S<screen>) and, if so, a 32-bit
// TrueColor visual whose fourth byte it reads as alpha; where the pointer is on
// the screen while a window is dragged; and where a window really is. Main thread.

#include <optional>
#include <string>

struct SDL_Window;

namespace platform::sdl {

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
