// TPngImage decoding and encoding with libspng.

#include <spng.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "Platform/Exception.h"
#include "Platform/Graphics/PngImage.h"

namespace platform {
namespace {

// Frees the context on every way out, including the throws from Fail and FailEncode.
struct ContextDeleter {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using Context = std::unique_ptr<spng_ctx, ContextDeleter>;

// The encoder's output buffer comes from malloc, so it needs free rather than delete.
struct BufferDeleter {
  void operator()(void* buffer) const { std::free(buffer); }
};

[[noreturn]] void Fail(TPngFailure failure, const char* step, int error) {
  throw PngError(failure, std::string("PNG decoder: ") + step + ": " + spng_strerror(error));
}

[[noreturn]] void FailEncode(const char* step, int error) {
  throw PngError(TPngFailure::Encoding, std::string("PNG encoder: ") + step + ": " + spng_strerror(error));
}

}  // namespace

// Decodes into a separate image and moves it into this one as the last step, so an exception on
// the way leaves the current picture as it was. The order follows the format: limits and input
// first, then the header that sizes the pixel buffer, the pixels, and last the palette and
// transparency.
void TPngImage::LoadFromBytes(std::span<const std::uint8_t> bytes) {
  Context context(spng_ctx_new(0));
  if (!context) throw PngError(TPngFailure::Header, "PNG decoder: cannot create a decoder");
  // The limits must be in place before the first chunk is read, as the sizes in the input are not
  // yet checked.
  spng_set_image_limits(context.get(), kMaxSide, kMaxSide);
  spng_set_chunk_limits(context.get(), kMaxPixelBytes, kMaxPixelBytes);
  // The decoder keeps a pointer to these bytes and does not copy them, so they must stay valid
  // until decoding ends.
  if (int error = spng_set_png_buffer(context.get(), bytes.data(), bytes.size())) Fail(TPngFailure::Header, "input", error);

  spng_ihdr header{};
  if (int error = spng_get_ihdr(context.get(), &header)) Fail(TPngFailure::Header, "header", error);
  // Validates the format and the size limits and sizes the pixel rows.
  TPngImage decoded =
      Create(static_cast<TPngColorType>(header.color_type), header.bit_depth, header.width, header.height);

  std::size_t size = 0;
  // SPNG_FMT_RAW keeps the file's own sample layout, with rows padded to whole bytes: 10 pixels at
  // 1 bit take 2 bytes, so 3 rows take 6.
  if (int error = spng_decoded_image_size(context.get(), SPNG_FMT_RAW, &size)) Fail(TPngFailure::ImageData, "image size", error);
  // The decoder writes straight into pixels_, so both sides must agree on the byte count first.
  if (size != decoded.pixels_.size()) throw PngError(TPngFailure::ImageData, "PNG decoder: image size: unexpected pixel byte count");
  // With no flags given, transparency is not applied to the pixels; it is kept apart in
  // palette_alpha_ or color_key_.
  if (int error = spng_decode_image(context.get(), decoded.pixels_.data(), size, SPNG_FMT_RAW, 0))
    Fail(TPngFailure::ImageData, "image data", error);

  if (decoded.color_type_ == TPngColorType::Palette) {
    spng_plte palette{};
    // A palette image without a palette chunk cannot be shown, so its absence is an error here,
    // unlike that of the transparency chunk below.
    if (int error = spng_get_plte(context.get(), &palette)) Fail(TPngFailure::ImageData, "palette", error);
    for (std::uint32_t i = 0; i < palette.n_entries && i < 256; ++i)
      decoded.palette_.push_back(
          TPaletteColor{palette.entries[i].red, palette.entries[i].green, palette.entries[i].blue});
  }
  spng_trns transparency{};
  const int transparency_error = spng_get_trns(context.get(), &transparency);
  if (transparency_error == 0) {
    if (decoded.color_type_ == TPngColorType::Palette) {
      // The list may be shorter than the palette; the PNG standard counts the remaining entries as
      // opaque.
      decoded.palette_alpha_.assign(transparency.type3_alpha,
                                    transparency.type3_alpha + std::min<std::uint32_t>(transparency.n_type3_entries, 256));
    } else {
      decoded.color_key_ = TColorKey{transparency.gray, transparency.red, transparency.green, transparency.blue};
    }
  } else if (transparency_error != SPNG_ECHUNKAVAIL) {
    // SPNG_ECHUNKAVAIL only means that the file has no transparency chunk, which is normal; any
    // other code rejects the image.
    Fail(TPngFailure::ImageData, "transparency", transparency_error);
  }
  *this = std::move(decoded);
}

std::vector<std::uint8_t> TPngImage::SaveToBytes() const {
  if (Empty()) throw PngError(TPngFailure::Encoding, "PNG encoder: the image is empty");
  Context context(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!context) throw PngError(TPngFailure::Encoding, "PNG encoder: cannot create an encoder");
  // Makes the library collect the output in memory; it is fetched with spng_get_png_buffer once
  // encoding is done.
  spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1);

  spng_ihdr header{};
  header.width = width_;
  header.height = height_;
  header.bit_depth = static_cast<std::uint8_t>(bit_depth_);
  header.color_type = static_cast<std::uint8_t>(color_type_);
  if (int error = spng_set_ihdr(context.get(), &header)) FailEncode("header", error);

  if (color_type_ == TPngColorType::Palette) {
    spng_plte palette{};
    // The library's entry array is fixed at 256, so of 300 colours only the first 256 would be
    // written.
    palette.n_entries = static_cast<std::uint32_t>(std::min<std::size_t>(palette_.size(), 256));
    // The palette chunk stores no alpha, so the 255 is not written; palette alpha goes into the
    // transparency chunk below.
    for (std::uint32_t i = 0; i < palette.n_entries; ++i)
      palette.entries[i] = spng_plte_entry{palette_[i].r, palette_[i].g, palette_[i].b, 255};
    if (int error = spng_set_plte(context.get(), &palette)) FailEncode("palette", error);
  }
  // This follows the palette because for palette images the transparency entries refer to it.
  if (!palette_alpha_.empty() || color_key_) {
    spng_trns transparency{};
    if (color_key_) {
      transparency.gray = color_key_->grey;
      transparency.red = color_key_->red;
      transparency.green = color_key_->green;
      transparency.blue = color_key_->blue;
    }
    transparency.n_type3_entries = static_cast<std::uint32_t>(std::min<std::size_t>(palette_alpha_.size(), 256));
    std::copy_n(palette_alpha_.begin(), transparency.n_type3_entries, transparency.type3_alpha);
    if (int error = spng_set_trns(context.get(), &transparency)) FailEncode("transparency", error);
  }

  // SPNG_ENCODE_FINALIZE writes the closing chunk; the finished buffer cannot be fetched without
  // it.
  if (int error = spng_encode_image(context.get(), pixels_.data(), pixels_.size(), SPNG_FMT_RAW, SPNG_ENCODE_FINALIZE))
    FailEncode("image data", error);
  std::size_t length = 0;
  int error = 0;
  // Ownership of the buffer passes to the caller here, so it is freed even if the copy into the
  // vector throws.
  std::unique_ptr<void, BufferDeleter> buffer(spng_get_png_buffer(context.get(), &length, &error));
  if (!buffer) FailEncode("output", error);
  const auto* begin = static_cast<const std::uint8_t*>(buffer.get());
  return std::vector<std::uint8_t>(begin, begin + length);
}

}  // namespace platform
