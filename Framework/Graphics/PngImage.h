#pragma once
// TPngImage: a decoded PNG that keeps the file's colour type, bit depth, palette
// and transparency, so that skin code can tell an RGBA strip from a palette icon
// and work on the pixel bytes as they are stored.
//
// Pixel bytes are held in the PNG's own row layout: rows top to bottom, no filter
// byte, samples packed most significant bit first for depths below 8, 16-bit
// samples big-endian. Interlaced files are stored de-interlaced.
//
// A value type: copying copies every pixel. Main thread (like every graphic), but
// nothing here touches shared state.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Framework/Exception.h"
#include "Framework/Graphics/Geometry.h"

namespace platform {

enum class TPngColorType : std::uint8_t { Grey = 0, RGB = 2, Palette = 3, GreyAlpha = 4, RGBA = 6 };

struct TPaletteColor {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  bool operator==(const TPaletteColor&) const = default;
};

// The single transparent colour of a grey or RGB image (its tRNS chunk), in the
// image's sample range (0 .. 2^depth - 1). Grey images use `grey` only.
struct TColorKey {
  std::uint16_t grey = 0;
  std::uint16_t red = 0;
  std::uint16_t green = 0;
  std::uint16_t blue = 0;
  bool operator==(const TColorKey&) const = default;
};

// What a failed decode or encode concerns: the file's header (reading IHDR, a
// colour type and bit depth that form no PNG format, a size outside the limits),
// the image data behind it (pixels, palette, transparency), or encoding.
enum class TPngFailure { Header, ImageData, Encoding };

class PngError : public Exception {
 public:
  // `reason` says what is wrong in a maker's words ("the file ends before its last
  // chunk"); the message is `context` followed by the reason.
  PngError(TPngFailure failure, const std::string& context, const std::string& reason)
      : Exception(context + reason), failure_(failure), reason_(reason) {}
  TPngFailure Failure() const { return failure_; }
  const std::string& Reason() const { return reason_; }

 private:
  TPngFailure failure_;
  std::string reason_;
};

class TPngImage {
 public:
  // The decoder refuses images above these sizes (a guard against files that
  // claim huge dimensions to exhaust memory). The pixel limit counts pixels, not
  // the file's packed bytes: every drawing surface holds 4 bytes a pixel, so a
  // 1-bit image costs as much as an RGBA one once drawn. 16 Mi pixels (64 MiB a
  // surface) is far above the largest skin image (the Start strip, 330 x 2736).
  static constexpr std::uint32_t kMaxSide = 16384;
  static constexpr std::uint64_t kMaxPixels = std::uint64_t{16} << 20;
  static constexpr std::size_t kMaxSurfaceBytes = static_cast<std::size_t>(kMaxPixels * 4);

  TPngImage() = default;

  // A new image with every pixel byte 0. Throws PngError (Header) when the colour
  // type and bit depth do not form a valid PNG format, a side is 0 or the size is
  // above the limits.
  static TPngImage Create(TPngColorType color_type, int bit_depth, std::uint32_t width, std::uint32_t height);

  // Decodes the PNG that starts at bytes[0]. The decoder stops at the IEND chunk,
  // so bytes after the image (the next image of a pack) are never read. Throws
  // PngError ("PNG decoder: " and the reason in a maker's words, one per file);
  // the image is unchanged then.
  void LoadFromBytes(std::span<const std::uint8_t> bytes);

  // Encodes the image as a PNG file (no filter choice, default compression).
  // Throws PngError (Encoding) for an empty image or an encoder failure.
  std::vector<std::uint8_t> SaveToBytes() const;

  bool Empty() const { return width_ == 0 || height_ == 0; }
  std::uint32_t Width() const { return width_; }
  std::uint32_t Height() const { return height_; }
  TPngColorType ColorType() const { return color_type_; }
  int BitDepth() const { return bit_depth_; }
  // Samples per pixel: 1 grey or palette, 2 grey+alpha, 3 RGB, 4 RGBA.
  int Channels() const;
  // True when the image carries any transparency: an alpha channel, palette
  // alpha or a transparent colour key.
  bool HasAlpha() const;

  std::size_t RowBytes() const { return row_bytes_; }
  std::span<std::uint8_t> Row(std::uint32_t y);
  std::span<const std::uint8_t> Row(std::uint32_t y) const;
  std::span<std::uint8_t> Pixels() { return pixels_; }
  std::span<const std::uint8_t> Pixels() const { return pixels_; }

  const std::vector<TPaletteColor>& Palette() const { return palette_; }
  void SetPalette(std::vector<TPaletteColor> palette) { palette_ = std::move(palette); }
  // Alpha of the first palette entries (tRNS of a palette image); the entries
  // beyond are opaque.
  const std::vector<std::uint8_t>& PaletteAlpha() const { return palette_alpha_; }
  void SetPaletteAlpha(std::vector<std::uint8_t> alpha) { palette_alpha_ = std::move(alpha); }
  const std::optional<TColorKey>& ColorKey() const { return color_key_; }
  void SetColorKey(std::optional<TColorKey> key) { color_key_ = key; }

  // Removes all transparency, keeping the colour values as they are (no blending):
  // RGBA becomes RGB, grey+alpha becomes grey, palette alpha and a colour key are
  // dropped. Images without transparency are unchanged.
  void DropAlpha();

  // Keeps the top-left `width` x `height` pixels (colour and alpha) and drops the
  // rest. Throws platform::Exception when either side is 0 or larger than now.
  void CutTo(std::uint32_t width, std::uint32_t height);

  // Pixel (x, y) as drawn: 8 bits per channel (16-bit samples keep their high
  // byte, lower depths are scaled up), with the alpha that the image's
  // transparency gives it. Palette indexes outside the palette read as opaque
  // black. x and y must lie inside the image.
  TRgba PixelRgba(std::uint32_t x, std::uint32_t y) const;
  // Row y as drawn; `out` has at least Width() elements.
  void ReadRowRgba(std::uint32_t y, std::span<TRgba> out) const;

  bool operator==(const TPngImage&) const = default;

 private:
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  TPngColorType color_type_ = TPngColorType::RGBA;
  int bit_depth_ = 8;
  std::size_t row_bytes_ = 0;
  std::vector<std::uint8_t> pixels_;
  std::vector<TPaletteColor> palette_;
  std::vector<std::uint8_t> palette_alpha_;
  std::optional<TColorKey> color_key_;
};

}  // namespace platform
