#include "Framework/Graphics/Resample.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {
namespace {

// The source pixels [first, last) that destination pixel i of `to` covers along
// one axis of `from` pixels, with the share of each.
struct Span {
  int first = 0;
  std::vector<double> weights;
};

std::vector<Span> Spans(int from, int to) {
  std::vector<Span> spans(static_cast<std::size_t>(to));
  const double scale = static_cast<double>(from) / to;
  for (int i = 0; i < to; ++i) {
    const double start = i * scale, end = (i + 1) * scale;
    Span& span = spans[static_cast<std::size_t>(i)];
    span.first = std::min(from - 1, static_cast<int>(std::floor(start)));
    const int last = std::min(from, std::max(span.first + 1, static_cast<int>(std::ceil(end))));
    for (int s = span.first; s < last; ++s) {
      const double overlap = std::min(end, s + 1.0) - std::max(start, static_cast<double>(s));
      span.weights.push_back(std::max(overlap, 0.0));
    }
  }
  return spans;
}

std::uint8_t Channel(double value) { return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

}  // namespace

TBitmap Resample(const TBitmap& source, int width, int height) {
  TBitmap out(TPixelFormat::pf32bit);
  if (source.Width() <= 0 || source.Height() <= 0 || width < 1 || height < 1) return out;
  out.SetSize(width, height);
  const std::vector<Span> columns = Spans(source.Width(), width), rows = Spans(source.Height(), height);
  for (int y = 0; y < height; ++y) {
    const Span& row_span = rows[static_cast<std::size_t>(y)];
    for (int x = 0; x < width; ++x) {
      const Span& column_span = columns[static_cast<std::size_t>(x)];
      double r = 0, g = 0, b = 0, a = 0, area = 0;
      for (std::size_t j = 0; j < row_span.weights.size(); ++j) {
        const auto line = source.Row(row_span.first + static_cast<int>(j));
        for (std::size_t i = 0; i < column_span.weights.size(); ++i) {
          const double weight = row_span.weights[j] * column_span.weights[i];
          const TRgba pixel = line[static_cast<std::size_t>(column_span.first) + i];
          const double covered = weight * pixel.a;
          r += covered * pixel.r;
          g += covered * pixel.g;
          b += covered * pixel.b;
          a += covered;
          area += weight;
        }
      }
      if (a <= 0 || area <= 0) continue;  // stays transparent black
      out.SetPixel(x, y, TRgba{Channel(r / a), Channel(g / a), Channel(b / a), Channel(a / area)});
    }
  }
  return out;
}

}  // namespace platform
