#pragma once
// The window's libraries, SDL2 and SDL_ttf, loaded with dlopen when the first
// window system opens instead of linked: the launcher without a window (and its
// start) then maps none of them nor the hundred libraries they pull in. The
// backend calls every SDL and SDL_ttf function through the table below.
//
// The table is filled once (LoadSdlLibraries, any thread) and never changes
// afterwards, so any thread may call through it (message boxes do).

#include <SDL.h>
#include <SDL_shape.h>
#include <SDL_ttf.h>

// Declared by SDL_syswm.h, which brings Xlib's macros (CursorShape, None) along:
// only X11Display.cpp includes it.
struct SDL_SysWMinfo;

namespace platform::sdl {

// Every SDL and SDL_ttf function the backend uses.
#define LAUNCHER_SDL_FUNCTIONS(F)                                                                           \
  F(SDL_CaptureMouse) F(SDL_ConvertSurfaceFormat) F(SDL_CreateRGBSurfaceWithFormat) F(SDL_CreateShapedWindow) \
  F(SDL_CreateSystemCursor) F(SDL_CreateWindow) F(SDL_DestroyWindow) F(SDL_FreeCursor) F(SDL_FreeSurface)     \
  F(SDL_GetCurrentVideoDriver) F(SDL_GetCursor) F(SDL_GetError) F(SDL_GetWindowFlags) F(SDL_GetWindowID)      \
  F(SDL_GetWindowPosition) F(SDL_GetWindowSize) F(SDL_GetWindowSurface) F(SDL_Init)                            \
  F(SDL_IsShapedWindow) F(SDL_LockSurface) F(SDL_MapRGBA) F(SDL_MinimizeWindow) F(SDL_PollEvent)              \
  F(SDL_PushEvent) F(SDL_Quit) F(SDL_RWFromConstMem) F(SDL_RaiseWindow) F(SDL_RegisterEvents)                 \
  F(SDL_RestoreWindow) F(SDL_SetCursor) F(SDL_SetHint) F(SDL_SetWindowIcon) F(SDL_SetWindowModalFor) F(SDL_SetWindowPosition) \
  F(SDL_SetWindowShape) F(SDL_SetWindowSize) F(SDL_ShowSimpleMessageBox) F(SDL_ShowWindow)                    \
  F(SDL_UnlockSurface) F(SDL_UpdateWindowSurface) F(SDL_UpdateWindowSurfaceRects) F(SDL_WaitEventTimeout)     \
  F(TTF_CloseFont) F(TTF_FontAscent) F(TTF_FontDescent) F(TTF_FontFaceFamilyName) F(TTF_FontFaceStyleName) F(TTF_Init) F(TTF_OpenFontRW)           \
  F(TTF_Quit) F(TTF_RenderUTF8_Blended) F(TTF_RenderUTF8_Blended_Wrapped) F(TTF_SetFontWrappedAlign)  \
  F(TTF_SizeUTF8)

// The functions, named as the libraries name them.
struct SdlFunctions {
#define LAUNCHER_SDL_FUNCTION_POINTER(name) decltype(&::name) name = nullptr;
  LAUNCHER_SDL_FUNCTIONS(LAUNCHER_SDL_FUNCTION_POINTER)
#undef LAUNCHER_SDL_FUNCTION_POINTER
  SDL_bool(SDLCALL* SDL_GetWindowWMInfo)(SDL_Window* window, SDL_SysWMinfo* info) = nullptr;
};

// The system's library files, by the names their runtime packages install.
inline constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";
inline constexpr const char* kSdlTtfLibrary = "libSDL2_ttf-2.0.so.0";

// Loads SDL2 and SDL_ttf and resolves every function of the table, once per
// process (later calls return at once). Throws platform::Exception naming the
// library or the function that is missing and the package that brings it.
// Any thread.
void LoadSdlLibraries();

// The table. Only after LoadSdlLibraries has returned; any thread.
const SdlFunctions& Sdl();

}  // namespace platform::sdl
