#include "Tools/packsmith/PngCheck.h"

#include <spng.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Platform/Exception.h"

namespace packsmith {
namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

struct ContextFree {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

}  // namespace

PngSize CheckPng(std::span<const std::uint8_t> bytes, const std::string& label) {
  if (bytes.size() < sizeof kSignature || std::memcmp(bytes.data(), kSignature, sizeof kSignature) != 0) {
    throw platform::Exception(label + ": not a PNG (the file does not start with the PNG signature)");
  }
  std::unique_ptr<spng_ctx, ContextFree> context(spng_ctx_new(0));
  if (!context) throw platform::Exception(label + ": out of memory for the PNG decoder");
  spng_set_png_buffer(context.get(), bytes.data(), bytes.size());
  spng_ihdr header{};
  if (const int error = spng_get_ihdr(context.get(), &header)) {
    throw platform::Exception(label + ": PNG header rejected: " + spng_strerror(error));
  }
  // Decode the whole image once: a truncated or corrupt file would otherwise only
  // fail inside the launcher, when the window asks for it.
  std::size_t decoded_size = 0;
  int error = spng_decoded_image_size(context.get(), SPNG_FMT_RGBA8, &decoded_size);
  std::vector<std::uint8_t> pixels;
  if (error == 0) {
    pixels.resize(decoded_size);
    error = spng_decode_image(context.get(), pixels.data(), pixels.size(), SPNG_FMT_RGBA8, 0);
  }
  if (error != 0) throw platform::Exception(label + ": PNG data does not decode: " + spng_strerror(error));
  return PngSize{header.width, header.height};
}

}  // namespace packsmith
