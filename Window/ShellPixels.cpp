/*
 * Turns PNG pictures and window pixels into 32-bit bitmaps and edits mask bitmaps in place, with
 * no state kept between calls. A mask is built by filling rectangles and then cutting pixels out.
 * The order matters, because a fill made after a cut turns the cut pixels solid again. The taskbar
 * functions return new bitmaps and leave their inputs unchanged.
 */
#include "Window/ShellPixels.h"

#include <vector>

#include "Framework/Graphics/Canvas.h"

using platform::TBitmap;
using platform::TRect;
using platform::TRgba;

std::uint8_t PremultipliedChannel(std::uint8_t c, std::uint8_t a) {
  // Doubling both terms keeps the rounding in integers: 255 is half of 510. For c = 128 and a =
  // 128 this is 33023 / 510 = 64, and a = 255 gives back c exactly.
  return static_cast<std::uint8_t>((2u * c * a + 255u) / 510u);
}

TBitmap PremultipliedBitmap(const platform::TPngImage& image) {
  TBitmap bitmap(platform::TPixelFormat::pf32bit);
  bitmap.SetSize(static_cast<int>(image.Width()), static_cast<int>(image.Height()));
  // One buffer serves every row, so it must be as wide as the image.
  std::vector<TRgba> row(image.Width());
  for (std::uint32_t y = 0; y < image.Height(); ++y) {
    image.ReadRowRgba(y, row);
    auto out = bitmap.Row(static_cast<int>(y));
    for (std::uint32_t x = 0; x < image.Width(); ++x) {
      const TRgba p = row[x];
      out[x] = TRgba{PremultipliedChannel(p.r, p.a), PremultipliedChannel(p.g, p.a), PremultipliedChannel(p.b, p.a), p.a};
    }
  }
  return bitmap;
}

void AddToMask(TBitmap& mask, const TRect& rect) {
  platform::FillRect(mask, Intersect(rect, mask.Bounds()), TRgba{255, 255, 255, 255});
}

void CutTransparentPixels(TBitmap& mask, const TRect& bounds, const platform::TPngImage& picture) {
  // Clipping to the picture and the mask keeps both the reads and the writes below in range. With
  // bounds.Left at -5, mask column 0 reads picture column 5.
  const TRect area = Intersect(Intersect(bounds, TRect{bounds.Left, bounds.Top, bounds.Left + picture.Width(),
                                                       bounds.Top + picture.Height()}),
                               mask.Bounds());
  for (std::int64_t y = area.Top; y < area.Bottom; ++y) {
    for (std::int64_t x = area.Left; x < area.Right; ++x) {
      const auto px = static_cast<std::uint32_t>(x - bounds.Left);
      const auto py = static_cast<std::uint32_t>(y - bounds.Top);
      if (picture.PixelRgba(px, py).a == 0) mask.SetPixel(static_cast<int>(x), static_cast<int>(y), TRgba{});
    }
  }
}

// Both bitmaps are aligned at their top-left corners. Mask pixels beyond the frame stay as they
// are, and the frame's alpha plays no part in the match.
void CutColour(TBitmap& mask, const TBitmap& frame, TRgba colour) {
  const int width = std::min(mask.Width(), frame.Width());
  const int height = std::min(mask.Height(), frame.Height());
  for (int y = 0; y < height; ++y) {
    const auto pixels = frame.Row(y);
    auto out = mask.Row(y);
    for (int x = 0; x < width; ++x) {
      const TRgba p = pixels[static_cast<std::size_t>(x)];
      if (p.r == colour.r && p.g == colour.g && p.b == colour.b) out[static_cast<std::size_t>(x)] = TRgba{};
    }
  }
}

void DrawOver(TBitmap& target, const TBitmap& source, int left, int top) {
  // A negative left or top skips the source's first columns or rows: with left = -10, target
  // column 0 takes source column 10.
  const TRect area = Intersect(TRect{left, top, left + source.Width(), top + source.Height()}, target.Bounds());
  for (std::int64_t y = area.Top; y < area.Bottom; ++y) {
    const auto row = source.Row(static_cast<int>(y - top));
    auto out = target.Row(static_cast<int>(y));
    for (std::int64_t x = area.Left; x < area.Right; ++x) {
      auto& pixel = out[static_cast<std::size_t>(x)];
      pixel = platform::BlendOver(pixel, row[static_cast<std::size_t>(x - left)]);
    }
  }
}

TSize ThumbnailSize(int width, int height, int max_width, int max_height) {
  if (width <= max_width && height <= max_height) return TSize{width, height};
  // Guards the divisions below, since a zero side gets here when the other side exceeds its
  // maximum.
  if (width <= 0 || height <= 0) return TSize{0, 0};
  // The products are formed in 64 bits so that large sides don't overflow. For 400 x 200 within
  // 120 x 120, scaled_width is 240 and scaled_height is 60, so the result is 120 x 60.
  const long long scaled_width = static_cast<long long>(width) * max_height / height;
  const long long scaled_height = static_cast<long long>(height) * max_width / width;
  if (scaled_width > max_width) return TSize{max_width, static_cast<int>(scaled_height)};
  return TSize{static_cast<int>(scaled_width), max_height};
}

TBitmap IconicBitmap(const TBitmap& window_pixels, const platform::TPngImage& background) {
  TBitmap bitmap(platform::TPixelFormat::pf32bit);
  bitmap.SetSize(window_pixels.Width(), window_pixels.Height());
  for (int y = 0; y < bitmap.Height(); ++y) {
    const auto source = window_pixels.Row(y);
    auto out = bitmap.Row(y);
    for (int x = 0; x < bitmap.Width(); ++x) {
      TRgba p = source[static_cast<std::size_t>(x)];
      const bool inside = static_cast<std::uint32_t>(x) < background.Width() &&
                          static_cast<std::uint32_t>(y) < background.Height();
      // Only alpha is replaced; the colour channels are not multiplied by it.
      p.a = inside ? background.PixelRgba(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)).a : 0;
      out[static_cast<std::size_t>(x)] = p;
    }
  }
  return bitmap;
}

TBitmap ScaledThumbnail(const TBitmap& bitmap, int max_width, int max_height) {
  const TSize size = ThumbnailSize(bitmap.Width(), bitmap.Height(), max_width, max_height);
  // A picture that already fits is returned as a copy, without resampling.
  if (size.width == bitmap.Width() && size.height == bitmap.Height()) return bitmap;
  TBitmap scaled(platform::TPixelFormat::pf32bit);
  scaled.SetSize(size.width, size.height);
  platform::CopyRect(scaled, scaled.Bounds(), bitmap, bitmap.Bounds());
  return scaled;
}
