/*
 * Replaces a picture's owned PNG and then calls the change handler, if one is set.
 */
#include "Framework/Graphics/Picture.h"

namespace platform {

void TPicture::Assign(const TPicture* source) {
  if (source != this) png_ = source && source->png_ ? std::make_unique<TPngImage>(*source->png_) : nullptr;
  Changed();
}

void TPicture::Assign(const TPngImage& image) {
  png_ = image.Empty() ? nullptr : std::make_unique<TPngImage>(image);
  Changed();
}

void TPicture::LoadFromPngBytes(std::span<const std::uint8_t> bytes) {
  auto decoded = std::make_unique<TPngImage>();
  // A throw here leaves png_ untouched, because a separate object is being filled, and skips the
  // report.
  decoded->LoadFromBytes(bytes);
  png_ = std::move(decoded);
  Changed();
}

void TPicture::Clear() {
  png_.reset();
  Changed();
}

void TPicture::Changed() {
  if (on_change_) on_change_(this);
}

}  // namespace platform
