// Message boxes as SDL's own dialogs. SDL shows a box without a parent window from
// any thread (on X11 it opens its own connection to the display), and the calling
// thread waits until the player closes it, as with a modal box. On X11 the box
// needs the server's core fonts (package xfonts-base on a bare Xvfb).
#include <SDL.h>

#include <cstdio>
#include <exception>
#include <string>

#include "Framework/MessageBox.h"
#include "Platform/Window.h"
#include "Platform/sdl/SdlLibrary.h"

namespace platform {

void UseWindowSystemMessageBoxes() {
  SetMessageBoxHandler([](const MessageBoxRequest& request) {
    Uint32 flags = 0;
    if (request.icon == MessageIcon::Error) flags = SDL_MESSAGEBOX_ERROR;
    if (request.icon == MessageIcon::Warning) flags = SDL_MESSAGEBOX_WARNING;
    if (request.icon == MessageIcon::Information) flags = SDL_MESSAGEBOX_INFORMATION;
    // The box's line goes to standard error too, so that logs keep what was shown.
    WriteMessageBoxToStandardError(request);
    // Boxes may come before the window opens (another launcher holds the folder).
    try {
      sdl::LoadSdlLibraries();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "launcher: the box could not be shown: %s\n", error.what());
      return;
    }
    if (sdl::Sdl().SDL_ShowSimpleMessageBox(flags, request.caption.c_str(), request.text.c_str(), nullptr) != 0) {
      // No dialog could be shown: the line above is all there is.
      std::fprintf(stderr, "launcher: the box could not be shown: %s\n", sdl::Sdl().SDL_GetError());
    }
  });
}

}  // namespace platform
