#pragma once
// Text for the skin painter: glyph coverage from the Inter fonts (SDL_ttf), drawn
// onto a skin::Canvas with any paint. Build-time tool code only.

#include <string>
#include <vector>

#include "Resources/skin/Canvas.h"

namespace skin {

// Coverage of a rendered line of text, 0..1 per pixel.
struct TextMask {
  int width = 0;
  int height = 0;
  int ascent = 0;  // pixels from the top to the baseline
  std::vector<float> alpha;
  float At(int x, int y) const {
    return x < 0 || y < 0 || x >= width || y >= height ? 0.0f : alpha[static_cast<std::size_t>(y * width + x)];
  }
};

// Renders `text` with the font file at `font_path` and `pixel_size` pixels per
// em, with `tracking` extra pixels between letters. Throws std::runtime_error
// when the font cannot be opened.
TextMask RenderText(const std::string& font_path, int pixel_size, const std::string& text, int tracking = 0);

// Blends `paint` over the canvas through the mask placed with its top-left corner
// at (left, top).
void DrawText(Canvas& canvas, const TextMask& mask, float left, float top,
              const std::function<Rgba(float x, float y)>& paint);

}  // namespace skin
