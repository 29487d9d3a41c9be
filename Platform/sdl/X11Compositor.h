#pragma once
// What the X server offers the backdrop window: whether a compositing manager
// runs (it owns the selection _NET_WM_CM_S<screen>) and, if so, a 32-bit TrueColor
// visual whose fourth byte it reads as alpha. Main thread, before the backdrop
// window is created.

#include <string>

namespace platform::sdl {

// The decimal X visual id of an ARGB visual when a compositor runs; empty when
// there is no compositor, no such visual, or no X display (Wayland without
// XWayland): the backdrop then falls back to a shaped window.
std::string CompositedArgbVisualId();

}  // namespace platform::sdl
