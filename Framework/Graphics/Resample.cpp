/*
 * Scales bitmaps along two separate paths. The bilinear path turns each destination position into
 * one Tap per axis and lets Sample mix the four source pixels they select, either blended over a
 * target or written into a new premultiplied bitmap. The averaging path first builds a Span of
 * overlap weights for each destination column and row, then sums the source pixels under each. In
 * both, a source pixel's weight is the product of its column weight and its row weight.
 */
#include "Framework/Graphics/Resample.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Framework/Graphics/Canvas.h"

namespace platform {
namespace {

// Where device pixel `offset` of a span of `destination` pixels samples a source of
// `source` pixels: the two source pixels around its centre and the weight of the
// second in 256ths (the first weighs 256 - weight).
struct Tap {
  int first = 0;
  int second = 0;
  int weight = 0;
};

// Pixel centres are mapped onto pixel centres, hence the two halves. Shrinking 4 pixels to 2,
// offset 0 gives 0.5 * 4 / 2 - 0.5 = 0.5, so pixels 0 and 1 weigh 128 each. Both lengths must be
// at least 1, which the callers ensure before they get here.
Tap TapAt(std::int64_t offset, std::int64_t destination, int source) {
  const double centre = (static_cast<double>(offset) + 0.5) * source / static_cast<double>(destination) - 0.5;
  // Near the borders the centre can fall outside the source: growing 2 pixels to 4, offset 0 gives
  // -0.25. Clamping repeats the edge pixel there.
  const double clamped = std::clamp(centre, 0.0, static_cast<double>(source - 1));
  const int first = static_cast<int>(std::floor(clamped));
  // On the last source pixel second equals first, so no index passes the end. The weight can round
  // up to 256, which leaves the first pixel a weight of 0.
  return Tap{first, std::min(first + 1, source - 1), static_cast<int>(std::lround((clamped - first) * 256))};
}

// The four pixels around a sample point, weighted (in 65536ths); `premultiplied`
// says whether the colours already carry alpha, else they are weighted by it here.
TRgba Sample(const TBitmap& source, const Tap& x, const Tap& y, bool premultiplied) {
  const auto top = source.Row(y.first);
  const auto bottom = source.Row(y.second);
  const TRgba pixels[4] = {top[static_cast<std::size_t>(x.first)], top[static_cast<std::size_t>(x.second)],
                           bottom[static_cast<std::size_t>(x.first)], bottom[static_cast<std::size_t>(x.second)]};
  // The four products always add up to 256 * 256 = 65536. With x.weight 64 and y.weight 128 they
  // are 24576, 8192, 24576 and 8192.
  const std::int64_t weights[4] = {(256 - x.weight) * (256 - y.weight), x.weight * (256 - y.weight),
                                   (256 - x.weight) * y.weight, x.weight * y.weight};
  std::int64_t r = 0, g = 0, b = 0, a = 0;
  for (int i = 0; i < 4; ++i) {
    // The constant 255 gives premultiplied colours the same scale as alpha-weighted ones, so one
    // loop serves both cases.
    const std::int64_t w = weights[i] * (premultiplied ? 255 : pixels[i].a);
    r += w * pixels[i].r;
    g += w * pixels[i].g;
    b += w * pixels[i].b;
    a += weights[i] * pixels[i].a;
  }
  // a is alpha in 65536ths; the colour sums are colour times alpha-weight.
  const auto byte = [](std::int64_t value, std::int64_t scale) {
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>((value + scale / 2) / scale, 0, 255));
  };
  const std::uint8_t alpha = byte(a, 65536);
  if (premultiplied) {
    const std::int64_t scale = 65536LL * 255;
    // In premultiplied pixels no colour may exceed alpha; the minimum holds that even when a
    // source pixel breaks it.
    return TRgba{std::min(byte(r, scale), alpha), std::min(byte(g, scale), alpha), std::min(byte(b, scale), alpha),
                 alpha};
  }
  // Nothing visible was sampled, and a is the divisor of the next line.
  if (a == 0) return TRgba{};
  // Dividing by a, not by 65536, undoes the alpha weighting. An opaque pixel of red 200 and a
  // fully transparent one at equal weights give red 200 with alpha 128, not a darkened red.
  return TRgba{byte(r, a), byte(g, a), byte(b, a), alpha};
}

}  // namespace

void DrawSmoothOver(TBitmap& target, const TRect& destination, const TBitmap& source, const TRect& clip) {
  if (source.Width() <= 0 || source.Height() <= 0 || destination.IsEmpty()) return;
  const TRect area = Intersect(Intersect(destination, clip), target.Bounds());
  if (area.IsEmpty()) return;
  const bool opaque = target.PixelFormat() == TPixelFormat::pf24bit;
  std::vector<Tap> columns;
  columns.reserve(static_cast<std::size_t>(area.Width()));
  // Taps are taken relative to destination.Left, not area.Left, so clipping hides part of the
  // picture without shifting or rescaling it. They are the same for each row and therefore
  // computed once.
  for (std::int64_t tx = area.Left; tx < area.Right; ++tx) {
    columns.push_back(TapAt(tx - destination.Left, destination.Width(), source.Width()));
  }
  for (std::int64_t ty = area.Top; ty < area.Bottom; ++ty) {
    const Tap y = TapAt(ty - destination.Top, destination.Height(), source.Height());
    auto row = target.Row(static_cast<int>(ty));
    for (std::int64_t tx = area.Left; tx < area.Right; ++tx) {
      const TRgba pixel = Sample(source, columns[static_cast<std::size_t>(tx - area.Left)], y, false);
      if (pixel.a == 0) continue;
      TRgba& out = row[static_cast<std::size_t>(tx)];
      // A fully opaque sample replaces the target pixel, which spares the blend.
      out = pixel.a == 255 ? pixel : BlendOver(out, pixel);
      // A pf24bit target keeps its fourth byte at 255 whatever the blend produced.
      if (opaque) out.a = 255;
    }
  }
}

TBitmap ResizedPremultiplied(const TBitmap& premultiplied, int width, int height) {
  TBitmap resized(TPixelFormat::pf32bit);
  resized.SetSize(width, height);
  // The size is set before this check, so an empty source still yields a bitmap of the requested
  // size.
  if (premultiplied.Width() <= 0 || premultiplied.Height() <= 0) return resized;
  for (int ty = 0; ty < height; ++ty) {
    const Tap y = TapAt(ty, height, premultiplied.Height());
    auto row = resized.Row(ty);
    for (int tx = 0; tx < width; ++tx) {
      row[static_cast<std::size_t>(tx)] = Sample(premultiplied, TapAt(tx, width, premultiplied.Width()), y, true);
    }
  }
  return resized;
}

}  // namespace platform

namespace platform {
namespace {

// The source pixels [first, last) that destination pixel i of `to` covers along
// one axis of `from` pixels, with the share of each.
struct Span {
  int first = 0;
  std::vector<double> weights;
};

// Destination pixel i covers the source range from i * scale to (i + 1) * scale, and each weight
// is the length of a source pixel inside it. Shrinking 5 to 2 gives scale 2.5: pixel 0 starts at 0
// with weights 1, 1, 0.5 and pixel 1 starts at 2 with weights 0.5, 1, 1.
std::vector<Span> Spans(int from, int to) {
  std::vector<Span> spans(static_cast<std::size_t>(to));
  const double scale = static_cast<double>(from) / to;
  for (int i = 0; i < to; ++i) {
    const double start = i * scale, end = (i + 1) * scale;
    Span& span = spans[static_cast<std::size_t>(i)];
    span.first = std::min(from - 1, static_cast<int>(std::floor(start)));
    // Each span holds at least one source pixel and ends within the source, even if floating-point
    // rounding moves start or end slightly.
    const int last = std::min(from, std::max(span.first + 1, static_cast<int>(std::ceil(end))));
    for (int s = span.first; s < last; ++s) {
      const double overlap = std::min(end, s + 1.0) - std::max(start, static_cast<double>(s));
      // Rounding could make an overlap slightly negative; it then counts as nothing.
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
      // Colour is divided by the summed alpha weight and alpha by the covered area, so the result
      // is straight, and transparent source pixels lower only the alpha.
      out.SetPixel(x, y, TRgba{Channel(r / a), Channel(g / a), Channel(b / a), Channel(a / area)});
    }
  }
  return out;
}

}  // namespace platform
