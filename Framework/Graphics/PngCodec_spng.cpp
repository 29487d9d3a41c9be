// TPngImage decoding and encoding with libspng.

#include <spng.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "Framework/Exception.h"
#include "Framework/Graphics/PngImage.h"

namespace platform {
namespace {

// Frees the libspng context on every way out, including the exceptions thrown by Fail and
// FailEncode.
struct ContextDeleter {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using Context = std::unique_ptr<spng_ctx, ContextDeleter>;

// For the encoded PNG that libspng hands over to its caller. The context uses the default
// allocator, so std::free is the matching release.
struct BufferDeleter {
  void operator()(void* buffer) const { std::free(buffer); }
};

// What a libspng error means, in the words of someone who made the image.
std::string Describe(int error) {
  switch (error) {
    case SPNG_IO_EOF:
    case SPNG_EOF:
    case SPNG_EIDAT_TOO_SHORT:
      return "the file ends before its last chunk";
    case SPNG_ESIGNATURE:
      return "the file does not start with the PNG signature";
    case SPNG_EIHDR_SIZE:
    case SPNG_ENOIHDR:
      return "the file has no valid header chunk (IHDR) after the signature";
    case SPNG_EWIDTH:
    case SPNG_EHEIGHT:
      return "the header gives a width or height of 0 or beyond what PNG allows";
    // These two come from the limits that LoadFromBytes sets on the context, not from the PNG
    // format itself.
    case SPNG_EUSER_WIDTH:
    case SPNG_EUSER_HEIGHT:
      return "the image is wider or taller than the launcher takes (at most " +
             std::to_string(TPngImage::kMaxSide) + " pixels a side)";
    case SPNG_EBIT_DEPTH:
    case SPNG_ECOLOR_TYPE:
      return "the header names a colour type and bit depth that PNG does not have";
    case SPNG_ECOMPRESSION_METHOD:
    case SPNG_EFILTER_METHOD:
    case SPNG_EINTERLACE_METHOD:
      return "the header names a compression, filter or interlace method that PNG does not have";
    case SPNG_ECHUNK_CRC:
      return "a chunk is damaged (its checksum does not match its contents)";
    case SPNG_ECHUNK_POS:
    case SPNG_ECHUNK_SIZE:
    case SPNG_ECHUNK_TYPE:
    case SPNG_ECHUNK_STDLEN:
      return "a chunk is malformed or out of place";
    case SPNG_ECHUNK_UNKNOWN_CRITICAL:
      return "the file needs a chunk that PNG decoders do not know";
    case SPNG_ECHUNK_LIMITS:
      return "a chunk is larger than the launcher takes";
    case SPNG_EDUP_PLTE:
    case SPNG_EDUP_CHRM:
    case SPNG_EDUP_GAMA:
    case SPNG_EDUP_ICCP:
    case SPNG_EDUP_SBIT:
    case SPNG_EDUP_SRGB:
    case SPNG_EDUP_BKGD:
    case SPNG_EDUP_HIST:
    case SPNG_EDUP_TRNS:
    case SPNG_EDUP_PHYS:
    case SPNG_EDUP_TIME:
    case SPNG_EDUP_OFFS:
    case SPNG_EDUP_EXIF:
      return "a chunk that may appear once appears twice";
    case SPNG_EPLTE_IDX:
    case SPNG_ENOPLTE:
      return "the palette is missing or shorter than the image needs";
    case SPNG_ETRNS_COLOR_TYPE:
    case SPNG_ETRNS_NO_PLTE:
      return "the transparency chunk (tRNS) does not fit the image's colour type";
    case SPNG_EIDAT_STREAM:
    case SPNG_EZLIB:
    case SPNG_EFILTER:
      return "the image data is damaged (it does not decompress)";
    case SPNG_EMEM:
    case SPNG_EOVERFLOW:
      return "the image is too large to decode";
    case SPNG_ECHRM:
    case SPNG_EGAMA:
    case SPNG_EICCP_NAME:
    case SPNG_EICCP_COMPRESSION_METHOD:
    case SPNG_ESBIT:
    case SPNG_ESRGB:
    case SPNG_ETEXT:
    case SPNG_ETEXT_KEYWORD:
    case SPNG_EZTXT:
    case SPNG_EZTXT_COMPRESSION_METHOD:
    case SPNG_EITXT:
    case SPNG_EITXT_COMPRESSION_FLAG:
    case SPNG_EITXT_COMPRESSION_METHOD:
    case SPNG_EITXT_LANG_TAG:
    case SPNG_EITXT_TRANSLATED_KEY:
    case SPNG_EBKGD_NO_PLTE:
    case SPNG_EBKGD_PLTE_IDX:
    case SPNG_EHIST_NO_PLTE:
    case SPNG_EPHYS:
    case SPNG_ESPLT_NAME:
    case SPNG_ESPLT_DUP_NAME:
    case SPNG_ESPLT_DEPTH:
    case SPNG_ETIME:
    case SPNG_EOFFS:
    case SPNG_EEXIF:
      return "an ancillary chunk (colour, text, time or layout information) is malformed";
    default:
      // Codes without a group above keep the library's own text, so that an unexpected failure can
      // still be told apart.
      return std::string("the decoder reports \"") + spng_strerror(error) + "\"";
  }
}

// Being noreturn, it lets the callers go on after a failed check without an else branch.
[[noreturn]] void Fail(TPngFailure failure, int error) { throw PngError(failure, "PNG decoder: ", Describe(error)); }

// Uses the library's text rather than Describe, whose sentences speak of a file being read. `step`
// names the part of the encoding that failed.
[[noreturn]] void FailEncode(const char* step, int error) {
  throw PngError(TPngFailure::Encoding, std::string("PNG encoder: ") + step + ": ", spng_strerror(error));
}

}  // namespace

// Decodes into a local image and moves it into *this as the last step, so any exception leaves the
// current content as it was. Failures up to the size checks are reported as Header, later ones as
// ImageData.
void TPngImage::LoadFromBytes(std::span<const std::uint8_t> bytes) {
  Context context(spng_ctx_new(0));
  if (!context) throw PngError(TPngFailure::Header, "PNG decoder: ", "cannot create a decoder");
  // The limits must be in place before the header is read, since libspng checks the size against
  // them while it parses.
  spng_set_image_limits(context.get(), kMaxSide, kMaxSide);
  spng_set_chunk_limits(context.get(), kMaxSurfaceBytes, kMaxSurfaceBytes);
  // Answered here so that an empty input gets a plain message and its data pointer, which may be
  // null, never reaches libspng.
  if (bytes.empty()) throw PngError(TPngFailure::Header, "PNG decoder: ", "the file is empty");
  // libspng reads from `bytes` in place; the context ends with this function, so the caller's
  // buffer need not live longer than the call.
  if (int error = spng_set_png_buffer(context.get(), bytes.data(), bytes.size())) Fail(TPngFailure::Header, error);

  spng_ihdr header{};
  if (int error = spng_get_ihdr(context.get(), &header)) Fail(TPngFailure::Header, error);
  // Validates the format and the size limits (counted in pixels, before any pixel
  // memory is taken) and sizes the pixel rows.
  TPngImage decoded;
  // The header's colour type is cast unchecked; Create refuses values that are not enumerators.
  // Its error is thrown again with the decoder's prefix, keeping only the reason.
  try {
    decoded = Create(static_cast<TPngColorType>(header.color_type), header.bit_depth, header.width, header.height);
  } catch (const PngError& error) {
    throw PngError(TPngFailure::Header, "PNG decoder: ", error.Reason());
  }

  std::size_t size = 0;
  // SPNG_FMT_RAW keeps the file's own colour type and bit depth, with 16-bit samples high byte
  // first and small samples packed. That is the layout ReadSample expects.
  if (int error = spng_decoded_image_size(context.get(), SPNG_FMT_RAW, &size)) Fail(TPngFailure::ImageData, error);
  // The decoder writes `size` bytes straight into pixels_, so the two sizes must match exactly. A
  // 1-bit grey image 10 pixels wide, for instance, needs 2 bytes a row on both sides.
  if (size != decoded.pixels_.size())
    throw PngError(TPngFailure::ImageData, "PNG decoder: ", "the decoder and the header disagree on the image size");
  if (int error = spng_decode_image(context.get(), decoded.pixels_.data(), size, SPNG_FMT_RAW, 0))
    Fail(TPngFailure::ImageData, error);

  // The decoded pixels of a palette image are only indices, so the colours have to be kept beside
  // them for PixelRgba to look up.
  if (decoded.color_type_ == TPngColorType::Palette) {
    spng_plte palette{};
    if (int error = spng_get_plte(context.get(), &palette)) Fail(TPngFailure::ImageData, error);
    for (std::uint32_t i = 0; i < palette.n_entries && i < 256; ++i)
      decoded.palette_.push_back(
          TPaletteColor{palette.entries[i].red, palette.entries[i].green, palette.entries[i].blue});
  }
  spng_trns transparency{};
  // Raw decoding does not apply the tRNS chunk, so it is fetched separately. 0 means it is there
  // and SPNG_ECHUNKAVAIL that the image has none, which is normal; any other code is a real
  // failure.
  const int transparency_error = spng_get_trns(context.get(), &transparency);
  if (transparency_error == 0) {
    if (decoded.color_type_ == TPngColorType::Palette) {
      // The list may be shorter than the palette; PixelRgba treats the entries beyond it as
      // opaque.
      decoded.palette_alpha_.assign(transparency.type3_alpha,
                                    transparency.type3_alpha + std::min<std::uint32_t>(transparency.n_type3_entries, 256));
    } else {
      // Grey images use only the grey field and RGB images the other three. The values stay at the
      // image's full bit depth, because PixelRgba compares them with unreduced samples.
      decoded.color_key_ = TColorKey{transparency.gray, transparency.red, transparency.green, transparency.blue};
    }
  } else if (transparency_error != SPNG_ECHUNKAVAIL) {
    Fail(TPngFailure::ImageData, transparency_error);
  }
  *this = std::move(decoded);
}

// Writes the image in its stored format, without converting any pixel. The order is fixed: header
// first, then palette and transparency, then the pixels, because libspng writes the chunks out
// when encoding starts.
std::vector<std::uint8_t> TPngImage::SaveToBytes() const {
  if (Empty()) throw PngError(TPngFailure::Encoding, "PNG encoder: ", "the image is empty");
  Context context(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!context) throw PngError(TPngFailure::Encoding, "PNG encoder: ", "cannot create an encoder");
  // Makes the encoder collect its output in memory, where spng_get_png_buffer fetches it below.
  spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1);

  // The zeroed fields include the interlace method, so an image loaded from an interlaced file is
  // saved without interlacing.
  spng_ihdr header{};
  header.width = width_;
  header.height = height_;
  header.bit_depth = static_cast<std::uint8_t>(bit_depth_);
  header.color_type = static_cast<std::uint8_t>(color_type_);
  if (int error = spng_set_ihdr(context.get(), &header)) FailEncode("header", error);

  if (color_type_ == TPngColorType::Palette) {
    spng_plte palette{};
    // PNG allows at most 256 palette entries, which is also the size of the array filled here.
    palette.n_entries = static_cast<std::uint32_t>(std::min<std::size_t>(palette_.size(), 256));
    for (std::uint32_t i = 0; i < palette.n_entries; ++i)
      palette.entries[i] = spng_plte_entry{palette_[i].r, palette_[i].g, palette_[i].b, 255};
    if (int error = spng_set_plte(context.get(), &palette)) FailEncode("palette", error);
  }
  // Without palette alpha or a colour key no tRNS chunk is written, so an opaque image stays one
  // without transparency after a round trip.
  if (!palette_alpha_.empty() || color_key_) {
    spng_trns transparency{};
    if (color_key_) {
      transparency.gray = color_key_->grey;
      transparency.red = color_key_->red;
      transparency.green = color_key_->green;
      transparency.blue = color_key_->blue;
    }
    // For a colour key without palette alpha this count is 0 and the copy does nothing; libspng
    // takes the fields that suit the header's colour type.
    transparency.n_type3_entries = static_cast<std::uint32_t>(std::min<std::size_t>(palette_alpha_.size(), 256));
    std::copy_n(palette_alpha_.begin(), transparency.n_type3_entries, transparency.type3_alpha);
    if (int error = spng_set_trns(context.get(), &transparency)) FailEncode("transparency", error);
  }

  // Finalizing also writes the closing IEND chunk, without which the fetched buffer would not be a
  // complete PNG.
  if (int error = spng_encode_image(context.get(), pixels_.data(), pixels_.size(), SPNG_FMT_RAW, SPNG_ENCODE_FINALIZE))
    FailEncode("image data", error);
  std::size_t length = 0;
  int error = 0;
  // From here the buffer belongs to this function, apart from the context; a null result is
  // explained by `error`.
  std::unique_ptr<void, BufferDeleter> buffer(spng_get_png_buffer(context.get(), &length, &error));
  if (!buffer) FailEncode("output", error);
  const auto* begin = static_cast<const std::uint8_t*>(buffer.get());
  // The bytes are copied into the vector before the deleter frees the buffer on return.
  return std::vector<std::uint8_t>(begin, begin + length);
}

}  // namespace platform
