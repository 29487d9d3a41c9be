/*
 * Draws and measures text with fonts the program supplies itself. A style's face name is resolved
 * to a registered font, which is opened at the wanted height and kept open; DrawText then takes a
 * finished surface from the cache, or renders one, and blends the visible part into the target
 * bitmap. Measure shares the font lookup but renders nothing. At least one font must be registered
 * before text can be drawn.
 */
#include "Platform/sdl/SdlText.h"

#include <strings.h>

#include <algorithm>

#include "Framework/Graphics/Canvas.h"
#include "Platform/sdl/SdlLibrary.h"

namespace platform::sdl {
namespace {

constexpr std::size_t kCacheLimit = 96;

}  // namespace

// Closing fonts and freeing surfaces still calls into the libraries, so the renderer must be
// destroyed before TTF_Quit and SDL_Quit.
SdlTextRenderer::~SdlTextRenderer() {
  cache_.clear();
  for (auto& [key, font] : open_fonts_) Sdl().TTF_CloseFont(font);
}

bool SdlTextRenderer::RegisterFont(std::span<const std::uint8_t> bytes) {
  auto font = std::make_unique<RegisteredFont>();
  // The stream made below reads this memory in place, so the renderer keeps its own copy for as
  // long as fonts may be open on it.
  font->bytes.assign(bytes.begin(), bytes.end());
  if (font->bytes.empty()) return false;
  SDL_RWops* stream = Sdl().SDL_RWFromConstMem(font->bytes.data(), static_cast<int>(font->bytes.size()));
  // Opened only to read the names, so the size 12 does not matter. The argument 1 hands the stream
  // to SDL_ttf, which closes it with the font.
  TTF_Font* probe = stream != nullptr ? Sdl().TTF_OpenFontRW(stream, 1, 12) : nullptr;
  if (probe == nullptr) return false;
  const char* family = Sdl().TTF_FontFaceFamilyName(probe);
  const char* style = Sdl().TTF_FontFaceStyleName(probe);
  font->family = family != nullptr ? family : "";
  font->full_name = font->family + (style != nullptr && *style != '\0' ? std::string(" ") + style : "");
  Sdl().TTF_CloseFont(probe);
  fonts_.push_back(std::move(font));
  return true;
}

// Full names are tried before families, both ignoring case, so a face that names a style gets that
// style and a bare family gets its first registered font. The order of registration therefore
// matters, also for the fallback. Null only when nothing is registered.
const SdlTextRenderer::RegisteredFont* SdlTextRenderer::FindFont(const std::string& face) const {
  for (const auto& font : fonts_) {
    if (strcasecmp(font->full_name.c_str(), face.c_str()) == 0) return font.get();
  }
  for (const auto& font : fonts_) {
    if (strcasecmp(font->family.c_str(), face.c_str()) == 0) return font.get();
  }
  // Faces the system does not have here (Tahoma, Cambria) use the embedded font.
  return fonts_.empty() ? nullptr : fonts_.front().get();
}

TTF_Font* SdlTextRenderer::OpenFont(const RegisteredFont& font, int height) {
  const auto key = std::make_pair(&font, height);
  if (auto found = open_fonts_.find(key); found != open_fonts_.end()) return found->second;
  SDL_RWops* stream = Sdl().SDL_RWFromConstMem(font.bytes.data(), static_cast<int>(font.bytes.size()));
  // SDL_ttf sizes are points at 72 dots per inch, that is pixels per em: the
  // character height that the form gives.
  TTF_Font* opened = stream != nullptr ? Sdl().TTF_OpenFontRW(stream, 1, std::max(1, height)) : nullptr;
  // A failed open is not stored, so the next call tries again.
  if (opened != nullptr) open_fonts_[key] = opened;
  return opened;
}

// Returns a surface that the cache owns, or null on failure. Use it before the next call, which
// may evict it.
SDL_Surface* SdlTextRenderer::Rendered(std::string_view text, const TextStyle& style, std::int64_t wrap_width) {
  const std::uint32_t colour = (std::uint32_t{style.colour.r} << 24) | (std::uint32_t{style.colour.g} << 16) |
                               (std::uint32_t{style.colour.b} << 8) | style.colour.a;
  // Everything that changes the pixels must be part of this key, or a stale picture would be
  // drawn.
  CacheKey key{std::string(text), style.face, style.height, colour, static_cast<int>(style.alignment),
               static_cast<int>(style.wrap), wrap_width};
  if (auto found = cache_.find(key); found != cache_.end()) return found->second.get();

  const RegisteredFont* font = FindFont(style.face);
  if (font == nullptr) return nullptr;
  TTF_Font* opened = OpenFont(*font, style.height);
  if (opened == nullptr) return nullptr;
  const SDL_Color sdl_colour{style.colour.r, style.colour.g, style.colour.b, style.colour.a};
  const std::string owned(text);
  SDL_Surface* rendered = nullptr;
  if (style.wrap == WordWrap::On) {
    // The alignment is a setting of the shared open font, so it is set again before each wrapped
    // rendering.
    Sdl().TTF_SetFontWrappedAlign(opened, style.alignment == TextAlignment::Center  ? TTF_WRAPPED_ALIGN_CENTER
                                    : style.alignment == TextAlignment::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                                              : TTF_WRAPPED_ALIGN_LEFT);
    rendered = Sdl().TTF_RenderUTF8_Blended_Wrapped(opened, owned.c_str(), sdl_colour,
                                              static_cast<Uint32>(std::max<std::int64_t>(1, wrap_width)));
  } else {
    rendered = Sdl().TTF_RenderUTF8_Blended(opened, owned.c_str(), sdl_colour);
  }
  if (rendered == nullptr) return nullptr;
  // RGBA32 puts the bytes in the order r, g, b, a on any machine, as DrawText reads them.
  SDL_Surface* converted = Sdl().SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_RGBA32, 0);
  Sdl().SDL_FreeSurface(rendered);
  if (converted == nullptr) return nullptr;
  // The oldest entry goes first, however recently it was used: a hit does not move its key. Keys
  // are added only after a miss, so the list and the map hold the same ones.
  if (cache_.size() >= kCacheLimit) {
    cache_.erase(cache_order_.front());
    cache_order_.pop_front();
  }
  cache_order_.push_back(key);
  return cache_.emplace(std::move(key), SurfacePtr(converted)).first->second.get();
}

// Measures the text as a single line, even when the style wraps. Empty text has width 0 but keeps
// the font's heights. With an ascent of 12 and a descent reported as -3, the line height is 15.
TextExtent SdlTextRenderer::Measure(std::string_view text, const TextStyle& style) {
  const RegisteredFont* font = FindFont(style.face);
  TTF_Font* opened = font != nullptr ? OpenFont(*font, style.height) : nullptr;
  if (opened == nullptr) return ITextRenderer::Measure(text, style);
  TextExtent extent;
  extent.ascent = Sdl().TTF_FontAscent(opened);
  extent.descent = -Sdl().TTF_FontDescent(opened);  // SDL_ttf gives it below the baseline as negative
  extent.lineHeight = extent.ascent + extent.descent;
  int width = 0;
  int height = 0;
  if (!text.empty() && Sdl().TTF_SizeUTF8(opened, std::string(text).c_str(), &width, &height) == 0) extent.width = width;
  return extent;
}

void SdlTextRenderer::DrawText(TBitmap& target, const TRect& bounds, const TRect& clip, std::string_view text,
                               const TextStyle& style) {
  if (text.empty() || bounds.IsEmpty()) return;
  SDL_Surface* surface = Rendered(text, style, bounds.Width());
  if (surface == nullptr) return;
  std::int64_t left = bounds.Left;
  // Text wider than the bounds gets a start left of them when centred or right-aligned. With
  // bounds from 10 to 110 and a surface 140 wide, centring gives 10 + (100 - 140) / 2 = -10.
  if (style.wrap == WordWrap::Off) {
    if (style.alignment == TextAlignment::Right) left = bounds.Right - surface->w;
    if (style.alignment == TextAlignment::Center) left = bounds.Left + (bounds.Width() - surface->w) / 2;
  } else if (surface->w < bounds.Width()) {
    // A wrapped block is as wide as its longest line; place it like one line.
    if (style.alignment == TextAlignment::Right) left = bounds.Right - surface->w;
    if (style.alignment == TextAlignment::Center) left = bounds.Left + (bounds.Width() - surface->w) / 2;
  }
  const TRect placed{left, bounds.Top, left + surface->w, bounds.Top + surface->h};
  // Keeps the pixel loops inside both the surface and the target. Source offsets count from
  // placed, not area, so cut text keeps its position: in the example above, drawing starts at x 10
  // with surface column 20.
  const TRect area = Intersect(Intersect(Intersect(placed, bounds), clip), target.Bounds());
  if (area.IsEmpty()) return;
  Sdl().SDL_LockSurface(surface);
  for (std::int64_t y = area.Top; y < area.Bottom; ++y) {
    const auto* row = static_cast<const std::uint8_t*>(surface->pixels) + (y - placed.Top) * surface->pitch;
    auto target_row = target.Row(static_cast<int>(y));
    for (std::int64_t x = area.Left; x < area.Right; ++x) {
      const std::uint8_t* p = row + (x - placed.Left) * 4;
      if (p[3] == 0) continue;
      auto& pixel = target_row[static_cast<std::size_t>(x)];
      pixel = BlendOver(pixel, TRgba{p[0], p[1], p[2], p[3]});
    }
  }
  Sdl().SDL_UnlockSurface(surface);
}

}  // namespace platform::sdl
