#include "Framework/Graphics/Canvas.h"

#include <vector>

namespace platform {
namespace {

// Index of the source pixel for target offset `offset` inside a destination of
// `destination_size` mapped onto a source span of `source_size`, from `source_start`.
std::int64_t MapNearest(std::int64_t offset, std::int64_t destination_size, std::int64_t source_start,
                        std::int64_t source_size) {
  if (destination_size == source_size) return source_start + offset;
  return source_start + static_cast<std::int64_t>(static_cast<__int128>(offset) * source_size / destination_size);
}

// Walks the visible part of `destination`, finds each pixel's source pixel inside
// `source_rect` and the source bounds, and hands both to `put`. `read_row(y)`
// returns the source's row y as TRgba.
template <typename ReadRow, typename Put>
void Transfer(TBitmap& target, const TRect& destination, const TRect& source_rect, std::int64_t source_width,
              std::int64_t source_height, ReadRow read_row, Put put) {
  if (destination.IsEmpty() || source_rect.IsEmpty()) return;
  const TRect visible = Intersect(destination, target.Bounds());
  if (visible.IsEmpty()) return;
  const bool opaque = target.PixelFormat() == TPixelFormat::pf24bit;
  for (std::int64_t ty = visible.Top; ty < visible.Bottom; ++ty) {
    const std::int64_t sy = MapNearest(ty - destination.Top, destination.Height(), source_rect.Top, source_rect.Height());
    if (sy < 0 || sy >= source_height) continue;
    const std::span<const TRgba> source_row = read_row(sy);
    const std::span<TRgba> target_row = target.Row(static_cast<int>(ty));
    for (std::int64_t tx = visible.Left; tx < visible.Right; ++tx) {
      const std::int64_t sx = MapNearest(tx - destination.Left, destination.Width(), source_rect.Left, source_rect.Width());
      if (sx < 0 || sx >= source_width) continue;
      TRgba& pixel = target_row[static_cast<std::size_t>(tx)];
      pixel = put(pixel, source_row[static_cast<std::size_t>(sx)]);
      if (opaque) pixel.a = 255;
    }
  }
}

// Reads rows of a PNG as TRgba, converting each row once.
class PngRowReader {
 public:
  explicit PngRowReader(const TPngImage& image) : image_(image), row_(image.Width()) {}
  std::span<const TRgba> operator()(std::int64_t y) {
    if (y != cached_) {
      image_.ReadRowRgba(static_cast<std::uint32_t>(y), row_);
      cached_ = y;
    }
    return row_;
  }

 private:
  const TPngImage& image_;
  std::vector<TRgba> row_;
  std::int64_t cached_ = -1;
};

TRgba Replace(TRgba, TRgba source) { return source; }

}  // namespace

TRgba BlendOver(TRgba target, TRgba source) {
  if (source.a == 255) return source;
  if (source.a == 0) return target;
  const unsigned sa = source.a;
  const unsigned da = target.a;
  // Resulting alpha and colours in straight (non-premultiplied) form, scaled by 255.
  const unsigned out_a255 = sa * 255 + da * (255 - sa);
  auto channel = [&](unsigned s, unsigned d) {
    return static_cast<std::uint8_t>((s * sa * 255 + d * da * (255 - sa) + out_a255 / 2) / out_a255);
  };
  return TRgba{channel(source.r, target.r), channel(source.g, target.g), channel(source.b, target.b),
               static_cast<std::uint8_t>((out_a255 + 127) / 255)};
}

void DrawImage(TBitmap& target, const TRect& destination, const TPngImage& image) {
  if (image.Empty()) return;
  const TRect whole{0, 0, image.Width(), image.Height()};
  Transfer(target, destination, whole, image.Width(), image.Height(), PngRowReader(image), BlendOver);
}

void CopyRect(TBitmap& target, const TRect& destination, const TPngImage& image, const TRect& source_rect) {
  if (image.Empty()) return;
  Transfer(target, destination, source_rect, image.Width(), image.Height(), PngRowReader(image), Replace);
}

void CopyRect(TBitmap& target, const TRect& destination, const TBitmap& source, const TRect& source_rect) {
  if (&target == &source) {
    // Copying within one surface reads from a snapshot so that overlapping
    // rectangles see the original pixels.
    const TBitmap snapshot = source;
    CopyRect(target, destination, snapshot, source_rect);
    return;
  }
  auto read_row = [&source](std::int64_t y) { return source.Row(static_cast<int>(y)); };
  Transfer(target, destination, source_rect, source.Width(), source.Height(), read_row, Replace);
}

void FillRect(TBitmap& target, const TRect& rect, TRgba colour) {
  const TRect visible = Intersect(rect, target.Bounds());
  if (visible.IsEmpty()) return;
  if (target.PixelFormat() == TPixelFormat::pf24bit) colour.a = 255;
  for (std::int64_t y = visible.Top; y < visible.Bottom; ++y) {
    const std::span<TRgba> row = target.Row(static_cast<int>(y));
    for (std::int64_t x = visible.Left; x < visible.Right; ++x) row[static_cast<std::size_t>(x)] = colour;
  }
}

}  // namespace platform
