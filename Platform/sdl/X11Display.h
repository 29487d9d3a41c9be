#pragma once
// What the window system asks of the X server directly: whether a compositing
// manager runs (it owns the selection _NET_WM_CM_S<screen>) and, if so, a 32-bit
// TrueColor visual whose fourth byte it reads as alpha; and where the pointer is
// on the screen while a window is dragged. Main thread.

#include <string>

namespace platform::sdl {

// The decimal X visual id of an ARGB visual when a compositor runs; empty when
// there is no compositor, no such visual, or no X display (Wayland without
// XWayland): the backdrop then falls back to a shaped window.
std::string CompositedArgbVisualId();

// The pointer's position on the screen, asked of the server (SDL's global mouse
// state can lag behind while the pointer is captured). False without X.
bool PointerOnScreen(int& x, int& y);

}  // namespace platform::sdl
