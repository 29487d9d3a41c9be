#include "Platform/sdl/SdlLibrary.h"

#include <dlfcn.h>

#include <mutex>
#include <string>
#include <string_view>

#include "Framework/Exception.h"

namespace platform::sdl {
namespace {

std::mutex g_mutex;
SdlFunctions g_functions;
bool g_loaded = false;

// Opens `file` for the life of the process (never closed: SDL keeps threads and
// exit handlers inside it). Throws naming the file and the package.
void* OpenLibrary(const char* file, const char* package) {
  void* library = dlopen(file, RTLD_NOW | RTLD_GLOBAL);
  if (library == nullptr) {
    const char* why = dlerror();
    throw Exception(std::string("the window needs ") + file + " (Debian package " + package +
                    "), which could not be loaded: " + (why != nullptr ? why : "no reason given"));
  }
  return library;
}

template <typename Function>
void Resolve(void* library, const char* file, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  if (function == nullptr) throw Exception(std::string(file) + " lacks the function " + name);
}

}  // namespace

void LoadSdlLibraries() {
  std::lock_guard lock(g_mutex);
  if (g_loaded) return;
  void* sdl = OpenLibrary(kSdlLibrary, "libsdl2-2.0-0");
  void* ttf = OpenLibrary(kSdlTtfLibrary, "libsdl2-ttf-2.0-0");
  SdlFunctions functions;
  // Each name is looked up in the library it belongs to.
#define LAUNCHER_SDL_RESOLVE(name)                                                        \
  {                                                                                       \
    const bool font = std::string_view(#name).starts_with("TTF_");                        \
    Resolve(font ? ttf : sdl, font ? kSdlTtfLibrary : kSdlLibrary, #name, functions.name); \
  }
  LAUNCHER_SDL_FUNCTIONS(LAUNCHER_SDL_RESOLVE)
#undef LAUNCHER_SDL_RESOLVE
  Resolve(sdl, kSdlLibrary, "SDL_GetWindowWMInfo", functions.SDL_GetWindowWMInfo);
  g_functions = functions;
  g_loaded = true;
}

const SdlFunctions& Sdl() { return g_functions; }

}  // namespace platform::sdl
