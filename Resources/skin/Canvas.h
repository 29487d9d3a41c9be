#pragma once
// A small RGBA canvas for painting the default skin: anti-aliased shapes given by
// signed distance functions, gradients, and PNG output through the launcher's own
// PNG encoder (platform::TPngImage). Build-time tool code only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace skin {

struct Rgba {
  float r = 0, g = 0, b = 0, a = 1;  // 0..1, straight (not premultiplied) alpha
};

Rgba Mix(const Rgba& a, const Rgba& b, float t);
Rgba Scaled(const Rgba& colour, float factor);  // brighter (>1) or darker (<1), alpha kept

// Signed distance from a pixel centre to a shape's edge: negative inside.
using Distance = std::function<float(float x, float y)>;

Distance RoundedBox(float left, float top, float right, float bottom, float radius);
Distance Circle(float cx, float cy, float radius);
Distance Ring(float cx, float cy, float radius, float half_width);
Distance Capsule(float x0, float y0, float x1, float y1, float half_width);
Distance Triangle(float x0, float y0, float x1, float y1, float x2, float y2);

class Canvas {
 public:
  Canvas(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }

  // Sets every pixel to `paint(x, y)`.
  void Fill(const std::function<Rgba(float x, float y)>& paint);
  // Blends `paint(x, y)` over the pixels inside `shape`, with one pixel of
  // anti-aliasing (`softness` pixels of fade for soft edges).
  void Draw(const Distance& shape, const std::function<Rgba(float x, float y)>& paint, float softness = 1.0f);
  void Draw(const Distance& shape, const Rgba& colour, float softness = 1.0f);
  // Multiplies the alpha by the coverage of `shape` (cuts the canvas to it).
  void Mask(const Distance& shape, float softness = 1.0f);

  Rgba At(int x, int y) const { return pixels_[static_cast<std::size_t>(y * width_ + x)]; }
  // 8-bit RGBA rows, top to bottom.
  std::vector<std::uint8_t> Bytes() const;

 private:
  int width_;
  int height_;
  std::vector<Rgba> pixels_;
};

// Writes 8-bit RGBA `rgba` (width * height * 4 bytes) as a PNG. Throws
// platform::Exception (a std::runtime_error) when the size does not match the
// bytes, the encoder fails or the file cannot be written.
void WritePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba);

}  // namespace skin
