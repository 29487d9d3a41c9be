/*
 * Turns a line of UTF-8 text into a coverage mask and paints that mask onto a canvas. RenderText
 * first places the letters along a pen, which fixes the mask width, then adds each letter's alpha
 * into the mask. DrawText feeds the finished mask to the canvas as a distance function.
 */
#include "Resources/skin/SkinText.h"

#include <SDL_ttf.h>

#include <cmath>
#include <stdexcept>

namespace skin {
namespace {

struct FontLibrary {
  FontLibrary() {
    if (TTF_Init() != 0) throw std::runtime_error(std::string("SDL_ttf: ") + TTF_GetError());
  }
  ~FontLibrary() { TTF_Quit(); }
};

}  // namespace

TextMask RenderText(const std::string& font_path, int pixel_size, const std::string& text, int tracking) {
  // Starts SDL_ttf on the first call and keeps it until program exit; if the constructor throws,
  // the next call tries again.
  static FontLibrary library;
  TTF_Font* font = TTF_OpenFont(font_path.c_str(), pixel_size);
  if (font == nullptr) throw std::runtime_error("cannot open the font " + font_path + ": " + TTF_GetError());
  TextMask mask;
  mask.ascent = TTF_FontAscent(font);
  mask.height = TTF_FontHeight(font);
  // Letter by letter, so that tracking can open the title up.
  std::vector<std::pair<SDL_Surface*, int>> glyphs;
  int pen = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 1;
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0xF0) length = 4;
    else if (lead >= 0xE0) length = 3;
    else if (lead >= 0xC0) length = 2;
    const std::string letter = text.substr(i, length);
    i += length;
    SDL_Surface* surface = TTF_RenderUTF8_Blended(font, letter.c_str(), SDL_Color{255, 255, 255, 255});
    int advance = 0;
    TTF_SizeUTF8(font, letter.c_str(), &advance, nullptr);
    glyphs.emplace_back(surface, pen);
    // No tracking follows the last letter: advances 10 and 12 with tracking 3 put the pens at 0
    // and 13 and give width 25.
    pen += advance + (i < text.size() ? tracking : 0);
  }
  mask.width = std::max(pen, 1);
  mask.alpha.assign(static_cast<std::size_t>(mask.width * mask.height), 0.0f);
  for (auto& [surface, x0] : glyphs) {
    // The pen has already moved on, so a letter that failed to render leaves a gap.
    if (surface == nullptr) continue;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(surface);
    if (rgba == nullptr) continue;
    for (int y = 0; y < std::min(rgba->h, mask.height); ++y) {
      const auto* row = static_cast<const std::uint8_t*>(rgba->pixels) + y * rgba->pitch;
      for (int x = 0; x < rgba->w && x0 + x < mask.width; ++x) {
        float& out = mask.alpha[static_cast<std::size_t>(y * mask.width + x0 + x)];
        // Overlapping letters add up, capped at full coverage.
        out = std::min(1.0f, out + row[x * 4 + 3] / 255.0f);
      }
    }
    SDL_FreeSurface(rgba);
  }
  TTF_CloseFont(font);
  return mask;
}

void DrawText(Canvas& canvas, const TextMask& mask, float left, float top,
              const std::function<Rgba(float x, float y)>& paint) {
  // Coverage c becomes the distance 0.5 - c, which the canvas turns back into c.
  canvas.Draw(
      [&mask, left, top](float x, float y) {
        // Floor, not a plain cast, which would turn -0.5 into column 0 instead of -1, outside the
        // mask.
        return 0.5f - mask.At(static_cast<int>(std::floor(x - left)), static_cast<int>(std::floor(y - top)));
      },
      paint, 1.0f);
}

}  // namespace skin
