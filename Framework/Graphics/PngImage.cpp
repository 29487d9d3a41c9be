// TPngImage: format checks, pixel access and the in-place edits (drop alpha, cut).
// Decoding and encoding live in PngCodec_spng.cpp.

#include "Framework/Graphics/PngImage.h"

#include <algorithm>
#include <string>

#include "Framework/Exception.h"

namespace platform {
namespace {

// Accepts the pairs of colour type and bit depth that PNG defines. ReadSample, DropAlpha and CutTo
// rely on this, for example on alpha formats having whole-byte samples.
bool IsValidFormat(TPngColorType color_type, int bit_depth) {
  switch (color_type) {
    case TPngColorType::Grey:
      return bit_depth == 1 || bit_depth == 2 || bit_depth == 4 || bit_depth == 8 || bit_depth == 16;
    case TPngColorType::Palette:
      return bit_depth == 1 || bit_depth == 2 || bit_depth == 4 || bit_depth == 8;
    case TPngColorType::RGB:
    case TPngColorType::GreyAlpha:
    case TPngColorType::RGBA:
      return bit_depth == 8 || bit_depth == 16;
  }
  // Reached by a value that is no enumerator, such as an unknown colour type cast from a file's
  // header.
  return false;
}

// A palette pixel counts as one channel, because it stores an index and not a colour.
int ChannelsOf(TPngColorType color_type) {
  switch (color_type) {
    case TPngColorType::Grey:
    case TPngColorType::Palette: return 1;
    case TPngColorType::GreyAlpha: return 2;
    case TPngColorType::RGB: return 3;
    case TPngColorType::RGBA: return 4;
  }
  return 1;
}

// Rows start on a byte boundary, so the bits are rounded up: 10 pixels of 1 bit give (10 + 7) / 8
// = 2 bytes. The 64-bit product keeps wide rows from overflowing.
std::uint64_t RowBytesFor(std::uint32_t width, int channels, int bit_depth) {
  return (std::uint64_t{width} * static_cast<std::uint64_t>(channels) * static_cast<std::uint64_t>(bit_depth) + 7) / 8;
}

// Sample `index` (pixel x times channels plus channel) of a row, full range.
std::uint32_t ReadSample(std::span<const std::uint8_t> row, std::size_t index, int bit_depth) {
  if (bit_depth == 8) return row[index];
  // 16-bit samples are stored high byte first, as in the PNG file.
  if (bit_depth == 16) return (std::uint32_t{row[index * 2]} << 8) | row[index * 2 + 1];
  // Small samples fill each byte from its high bits down. With 2 bits, sample 5 starts at bit 10,
  // which is byte 1 with a shift of 8 - 2 - 2 = 4.
  const std::size_t bit = index * static_cast<std::size_t>(bit_depth);
  const int shift = 8 - bit_depth - static_cast<int>(bit % 8);
  return (row[bit / 8] >> shift) & ((1u << bit_depth) - 1);
}

// A full-range sample brought to 8 bits.
std::uint8_t To8Bits(std::uint32_t sample, int bit_depth) {
  if (bit_depth == 8) return static_cast<std::uint8_t>(sample);
  // Keeps the high byte, so different 16-bit samples can end up equal; colour keys are therefore
  // compared before this step.
  if (bit_depth == 16) return static_cast<std::uint8_t>(sample >> 8);
  // Spreads the small range over 0 to 255: a 2-bit sample of 2 becomes 2 * 255 / 3 = 170.
  return static_cast<std::uint8_t>(sample * 255 / ((1u << bit_depth) - 1));
}

}  // namespace

// Makes a zero-filled image after checking format and size, and throws PngError of kind Header
// when either is refused. A new palette image has no palette entries yet, so its pixels read as
// opaque black.
TPngImage TPngImage::Create(TPngColorType color_type, int bit_depth, std::uint32_t width, std::uint32_t height) {
  if (!IsValidFormat(color_type, bit_depth))
    throw PngError(TPngFailure::Header, "PNG format: ",
                   "colour type " + std::to_string(static_cast<int>(color_type)) + " cannot have bit depth " +
                       std::to_string(bit_depth));
  if (width == 0 || height == 0) throw PngError(TPngFailure::Header, "PNG size: ", "the width or the height is 0");
  // Both sides can pass the first two tests while their product is too large, hence the third,
  // computed in 64 bits. All of this runs before the pixel memory is taken.
  if (width > kMaxSide || height > kMaxSide || std::uint64_t{width} * height > kMaxPixels) {
    throw PngError(TPngFailure::Header, "PNG size: ",
                   "the image is " + std::to_string(width) + " x " + std::to_string(height) +
                       " pixels; the launcher takes at most " + std::to_string(kMaxPixels) + " pixels (" +
                       std::to_string(kMaxPixels >> 20) + " Mi) and " + std::to_string(kMaxSide) + " a side");
  }
  const std::uint64_t row_bytes = RowBytesFor(width, ChannelsOf(color_type), bit_depth);
  TPngImage image;
  image.width_ = width;
  image.height_ = height;
  image.color_type_ = color_type;
  image.bit_depth_ = bit_depth;
  image.row_bytes_ = static_cast<std::size_t>(row_bytes);
  image.pixels_.assign(image.row_bytes_ * height, 0);
  return image;
}

int TPngImage::Channels() const { return ChannelsOf(color_type_); }

// Tells whether the format carries transparency, not whether a pixel uses it: an RGBA image with
// every alpha at 255 still answers true.
bool TPngImage::HasAlpha() const {
  return color_type_ == TPngColorType::RGBA || color_type_ == TPngColorType::GreyAlpha ||
         !palette_alpha_.empty() || color_key_.has_value();
}

// Rows lie one after another without padding. y must be below the height, as subspan does not
// check it. The span becomes invalid when DropAlpha or CutTo replaces the pixels.
std::span<std::uint8_t> TPngImage::Row(std::uint32_t y) {
  return std::span<std::uint8_t>(pixels_).subspan(std::size_t{y} * row_bytes_, row_bytes_);
}

std::span<const std::uint8_t> TPngImage::Row(std::uint32_t y) const {
  return std::span<const std::uint8_t>(pixels_).subspan(std::size_t{y} * row_bytes_, row_bytes_);
}

// Removes transparency without blending: a pixel that was invisible shows its stored colour
// afterwards.
void TPngImage::DropAlpha() {
  palette_alpha_.clear();
  color_key_.reset();
  // For the other formats, transparency lives only in the two members just cleared, so the pixels
  // can stay.
  if (color_type_ != TPngColorType::RGBA && color_type_ != TPngColorType::GreyAlpha) return;
  const int channels = Channels();
  // Formats with alpha have 8 or 16 bits per sample, so this is 1 or 2 and whole bytes can be
  // copied.
  const std::size_t sample_bytes = static_cast<std::size_t>(bit_depth_ / 8);
  // Alpha is the last channel, so the bytes to keep come first. In 16-bit RGBA that is 6 of 8
  // bytes.
  const std::size_t kept_bytes = sample_bytes * static_cast<std::size_t>(channels - 1);
  const std::size_t pixel_bytes = sample_bytes * static_cast<std::size_t>(channels);
  const std::size_t new_row_bytes = kept_bytes * width_;
  std::vector<std::uint8_t> opaque(new_row_bytes * height_);
  for (std::uint32_t y = 0; y < height_; ++y) {
    const auto source = Row(y);
    std::uint8_t* target = opaque.data() + std::size_t{y} * new_row_bytes;
    for (std::uint32_t x = 0; x < width_; ++x)
      for (std::size_t i = 0; i < kept_bytes; ++i) target[x * kept_bytes + i] = source[x * pixel_bytes + i];
  }
  // The members change only after the loop, because Row finds the source rows with the old
  // row_bytes_.
  pixels_ = std::move(opaque);
  row_bytes_ = new_row_bytes;
  color_type_ = color_type_ == TPngColorType::RGBA ? TPngColorType::RGB : TPngColorType::Grey;
}

// Keeps the top left corner of the image. Both checks run before anything changes, so a refused
// size leaves the image as it was.
void TPngImage::CutTo(std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) throw Exception("PNG cut: a side is 0");
  if (width > width_ || height > height_) throw Exception("PNG cut: the new size is larger than the image");
  const std::uint64_t bits = std::uint64_t{width} * static_cast<std::uint64_t>(Channels() * bit_depth_);
  const std::size_t new_row_bytes = static_cast<std::size_t>((bits + 7) / 8);
  // For 5 pixels of 2 bits, 10 bits take 2 bytes and leave 6 unused; the mask then keeps the top 2
  // bits of the last byte.
  const int unused_bits = static_cast<int>(new_row_bytes * 8 - bits);
  std::vector<std::uint8_t> cut(new_row_bytes * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    const auto source = Row(y);
    std::uint8_t* target = cut.data() + std::size_t{y} * new_row_bytes;
    // The left edge does not move, so even packed pixels can be copied by whole bytes without
    // shifting.
    std::copy_n(source.begin(), new_row_bytes, target);
    // Bits of columns that are no longer part of the image are cleared, as a
    // PNG writer leaves them.
    if (unused_bits > 0) target[new_row_bytes - 1] &= static_cast<std::uint8_t>(0xFF << unused_bits);
  }
  // As in DropAlpha, Row needed the old row size until here, and the four members must change
  // together.
  pixels_ = std::move(cut);
  row_bytes_ = new_row_bytes;
  width_ = width;
  height_ = height;
}

// Brings any stored format to 8-bit RGBA. x and y must lie inside the image; they are not checked
// here.
TRgba TPngImage::PixelRgba(std::uint32_t x, std::uint32_t y) const {
  const auto row = Row(y);
  const std::size_t first = std::size_t{x} * static_cast<std::size_t>(Channels());
  auto sample = [&](int channel) { return ReadSample(row, first + static_cast<std::size_t>(channel), bit_depth_); };
  switch (color_type_) {
    case TPngColorType::Grey: {
      const std::uint32_t v = sample(0);
      const std::uint8_t g = To8Bits(v, bit_depth_);
      // Compared at full depth: the 16-bit greys 0x1234 and 0x12FF both become 0x12, but only the
      // one equal to the key is transparent.
      const bool keyed = color_key_ && color_key_->grey == v;
      return TRgba{g, g, g, static_cast<std::uint8_t>(keyed ? 0 : 255)};
    }
    case TPngColorType::RGB: {
      const std::uint32_t r = sample(0), g = sample(1), b = sample(2);
      const bool keyed = color_key_ && color_key_->red == r && color_key_->green == g && color_key_->blue == b;
      return TRgba{To8Bits(r, bit_depth_), To8Bits(g, bit_depth_), To8Bits(b, bit_depth_),
                   static_cast<std::uint8_t>(keyed ? 0 : 255)};
    }
    case TPngColorType::Palette: {
      const std::uint32_t index = sample(0);
      // A damaged file can hold an index beyond its palette; such a pixel reads as opaque black
      // rather than past the table.
      if (index >= palette_.size()) return TRgba{0, 0, 0, 255};
      const TPaletteColor& c = palette_[index];
      // The alpha list may be shorter than the palette, and the remaining colours are opaque.
      const std::uint8_t alpha = index < palette_alpha_.size() ? palette_alpha_[index] : 255;
      return TRgba{c.r, c.g, c.b, alpha};
    }
    case TPngColorType::GreyAlpha: {
      const std::uint8_t g = To8Bits(sample(0), bit_depth_);
      return TRgba{g, g, g, To8Bits(sample(1), bit_depth_)};
    }
    case TPngColorType::RGBA:
      return TRgba{To8Bits(sample(0), bit_depth_), To8Bits(sample(1), bit_depth_), To8Bits(sample(2), bit_depth_),
                   To8Bits(sample(3), bit_depth_)};
  }
  return TRgba{};
}

// `out` needs room for at least width_ pixels, and y must be a row of the image.
void TPngImage::ReadRowRgba(std::uint32_t y, std::span<TRgba> out) const {
  if (color_type_ == TPngColorType::RGBA && bit_depth_ == 8) {
    // The common case of skin images: the bytes are already in this layout.
    const auto row = Row(y);
    // Gives the same values as PixelRgba, without working out the format again for each pixel.
    for (std::uint32_t x = 0; x < width_; ++x)
      out[x] = TRgba{row[x * 4], row[x * 4 + 1], row[x * 4 + 2], row[x * 4 + 3]};
    return;
  }
  for (std::uint32_t x = 0; x < width_; ++x) out[x] = PixelRgba(x, y);
}

}  // namespace platform
