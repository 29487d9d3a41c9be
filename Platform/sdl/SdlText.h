/*
 * Declares the text renderer that works on fonts held in memory. Registered fonts own the bytes,
 * open fonts read from those bytes, and cached surfaces are independent pictures, so the renderer
 * cannot be copied without two owners closing the same handles.
 */
#pragma once
// Label text with SDL_ttf: fonts registered from memory, opened per pixel height,
// rendered blended and cached by text and style. Main thread.

#include <SDL_ttf.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "Platform/Window.h"
#include "Platform/sdl/SdlLibrary.h"

namespace platform::sdl {

class SdlTextRenderer : public ITextRenderer {
 public:
  SdlTextRenderer() = default;
  ~SdlTextRenderer() override;
  SdlTextRenderer(const SdlTextRenderer&) = delete;
  SdlTextRenderer& operator=(const SdlTextRenderer&) = delete;

  bool RegisterFont(std::span<const std::uint8_t> bytes) override;
  void DrawText(TBitmap& target, const TRect& bounds, const TRect& clip, std::string_view text,
                const TextStyle& style) override;
  TextExtent Measure(std::string_view text, const TextStyle& style) override;

 private:
  struct RegisteredFont {
    std::vector<std::uint8_t> bytes{};
    std::string family{};
    std::string full_name{};  // family + " " + style
  };
  struct SurfaceFree {
    void operator()(SDL_Surface* surface) const { Sdl().SDL_FreeSurface(surface); }
  };
  using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFree>;
  using CacheKey = std::tuple<std::string, std::string, int, std::uint32_t, int, int, std::int64_t>;

  const RegisteredFont* FindFont(const std::string& face) const;
  TTF_Font* OpenFont(const RegisteredFont& font, int height);
  SDL_Surface* Rendered(std::string_view text, const TextStyle& style, std::int64_t wrap_width);

  // Held by pointer so that a font's address survives growth of the vector: open_fonts_ uses it as
  // a key.
  std::vector<std::unique_ptr<RegisteredFont>> fonts_;
  // Raw handles, closed by the destructor body while the bytes in fonts_ still exist.
  std::map<std::pair<const RegisteredFont*, int>, TTF_Font*> open_fonts_;
  std::map<CacheKey, SurfacePtr> cache_;
  // The keys of cache_, oldest first, for choosing which entry to evict.
  std::list<CacheKey> cache_order_;
};

}  // namespace platform::sdl
