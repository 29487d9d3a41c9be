/*
 * Paints shapes on a float RGBA canvas and writes the result as a PNG. Shapes are functions giving
 * a signed distance, which drawing and masking sample at pixel centres and turn into a coverage
 * from 0 to 1. Drawing blends paint by that coverage, so the order of calls decides what lies on
 * top. Values become bytes only at export.
 */
#include "Resources/skin/Canvas.h"

#include <algorithm>
#include <cmath>

#include "Framework/Exception.h"
#include "Platform/SafeWrite.h"
#include "Framework/Graphics/PngImage.h"

namespace skin {
namespace {

float Coverage(float distance, float softness) { return std::clamp(0.5f - distance / softness, 0.0f, 1.0f); }

// Source-over blending for straight alpha: colours are weighted by alpha, then divided by the
// resulting alpha. Opaque paint at coverage 0.5 over a transparent pixel thus keeps its full
// colour with alpha 0.5, instead of darkening towards black.
Rgba Over(const Rgba& below, const Rgba& above, float coverage) {
  const float a = above.a * coverage;
  const float out_a = a + below.a * (1 - a);
  if (out_a <= 0) return Rgba{0, 0, 0, 0};
  const auto channel = [&](float top, float bottom) { return (top * a + bottom * below.a * (1 - a)) / out_a; };
  return Rgba{channel(above.r, below.r), channel(above.g, below.g), channel(above.b, below.b), out_a};
}

}  // namespace

Rgba Mix(const Rgba& a, const Rgba& b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return Rgba{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Rgba Scaled(const Rgba& c, float f) {
  return Rgba{std::min(c.r * f, 1.0f), std::min(c.g * f, 1.0f), std::min(c.b * f, 1.0f), c.a};
}

Distance RoundedBox(float left, float top, float right, float bottom, float radius) {
  const float cx = (left + right) / 2, cy = (top + bottom) / 2;
  // Half extents of the box shrunk by the radius; subtracting the radius from the distance later
  // grows it back with round corners. For a box 0..10 with radius 2, hx is 3, so (12, 5) gives 4 -
  // 2 = 2.
  const float hx = (right - left) / 2 - radius, hy = (bottom - top) / 2 - radius;
  return [=](float x, float y) {
    const float qx = std::abs(x - cx) - hx, qy = std::abs(y - cy) - hy;
    const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
  };
}

Distance Circle(float cx, float cy, float radius) {
  return [=](float x, float y) { return std::hypot(x - cx, y - cy) - radius; };
}

Distance Ring(float cx, float cy, float radius, float half_width) {
  // Distance to the circle line itself, so the band reaches half_width to both sides of the
  // radius.
  return [=](float x, float y) { return std::abs(std::hypot(x - cx, y - cy) - radius) - half_width; };
}

Distance Capsule(float x0, float y0, float x1, float y1, float half_width) {
  return [=](float x, float y) {
    const float dx = x1 - x0, dy = y1 - y0;
    // Position of the nearest point along the segment; the clamp makes the ends round. The two end
    // points must differ, or this divides by zero.
    const float t = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(x - x0 - t * dx, y - y0 - t * dy) - half_width;
  };
}

Distance Triangle(float x0, float y0, float x1, float y1, float x2, float y2) {
  // Largest signed distance to the three edge lines (counter-clockwise or not).
  const float orientation = (x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0) > 0 ? 1.0f : -1.0f;
  // The orientation sign turns each edge normal outwards whichever way the corners run, so a point
  // is inside only when all three distances are negative.
  const auto edge = [orientation](float ax, float ay, float bx, float by, float x, float y) {
    const float nx = by - ay, ny = ax - bx;
    return orientation * (nx * (x - ax) + ny * (y - ay)) / std::hypot(nx, ny);
  };
  return [=](float x, float y) {
    return std::max({edge(x0, y0, x1, y1, x, y), edge(x1, y1, x2, y2, x, y), edge(x2, y2, x0, y0, x, y)});
  };
}

Canvas::Canvas(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width * height), Rgba{0, 0, 0, 0}) {}

void Canvas::Fill(const std::function<Rgba(float, float)>& paint) {
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) pixels_[static_cast<std::size_t>(y * width_ + x)] = paint(x + 0.5f, y + 0.5f);
}

void Canvas::Draw(const Distance& shape, const std::function<Rgba(float, float)>& paint, float softness) {
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      const float coverage = Coverage(shape(x + 0.5f, y + 0.5f), softness);
      // Skips uncovered pixels, so paint is not evaluated for them.
      if (coverage <= 0) continue;
      auto& pixel = pixels_[static_cast<std::size_t>(y * width_ + x)];
      pixel = Over(pixel, paint(x + 0.5f, y + 0.5f), coverage);
    }
  }
}

void Canvas::Draw(const Distance& shape, const Rgba& colour, float softness) {
  Draw(shape, [colour](float, float) { return colour; }, softness);
}

// Only alpha changes, and successive masks multiply. Later drawing is not cut, so mask after the
// shapes it should trim.
void Canvas::Mask(const Distance& shape, float softness) {
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x)
      pixels_[static_cast<std::size_t>(y * width_ + x)].a *= Coverage(shape(x + 0.5f, y + 0.5f), softness);
}

std::vector<std::uint8_t> Canvas::Bytes() const {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(pixels_.size() * 4);
  // Clamps before rounding, so out-of-range paint cannot wrap around in a byte: 1.2 becomes 255,
  // and 0.5 becomes 128.
  const auto to_byte = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  for (const auto& p : pixels_) {
    bytes.push_back(to_byte(p.r));
    bytes.push_back(to_byte(p.g));
    bytes.push_back(to_byte(p.b));
    bytes.push_back(to_byte(p.a));
  }
  return bytes;
}

void WritePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba) {
  auto image = platform::TPngImage::Create(platform::TPngColorType::RGBA, 8, static_cast<std::uint32_t>(width),
                                           static_cast<std::uint32_t>(height));
  // Checked before the copy, which would otherwise run past the image's pixel buffer when given
  // too many bytes.
  if (rgba.size() != image.Pixels().size())
    throw platform::Exception(path + ": " + std::to_string(rgba.size()) + " RGBA bytes for a " + std::to_string(width) +
                              "x" + std::to_string(height) + " image");
  std::copy(rgba.begin(), rgba.end(), image.Pixels().begin());
  const auto png = image.SaveToBytes();
  platform::SafeWriteFile(path, png);
}

}  // namespace skin
