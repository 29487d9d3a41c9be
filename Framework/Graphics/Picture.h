#pragma once
// TPicture: holds one graphic (a PNG image) or nothing, and reports every change
// of its content to its OnChange handler. One owner; content moves between
// pictures only by Assign, which copies. Main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "Framework/Graphics/PngImage.h"

namespace platform {

class TPicture {
 public:
  // Called after the picture's content changed, with the picture as sender.
  using ChangeHandler = std::function<void(TPicture* sender)>;

  TPicture() = default;
  TPicture(const TPicture&) = delete;
  TPicture& operator=(const TPicture&) = delete;

  bool Empty() const { return !png_; }
  // The held PNG, or null when the picture holds nothing.
  const TPngImage* Png() const { return png_.get(); }
  // Size of the held graphic; 0 x 0 when empty.
  int Width() const { return png_ ? static_cast<int>(png_->Width()) : 0; }
  int Height() const { return png_ ? static_cast<int>(png_->Height()) : 0; }

  // Copies the content of `source` (nothing when `source` is null or empty), then
  // reports the change. Assigning a picture to itself only reports. Does not throw
  // unless the handler does.
  void Assign(const TPicture* source);
  // Holds a copy of `image`, then reports the change.
  void Assign(const TPngImage& image);
  // Decodes a PNG file's bytes into the picture, then reports the change. Throws
  // platform::Exception from the decoder; the picture is unchanged then.
  void LoadFromPngBytes(std::span<const std::uint8_t> bytes);
  // Holds nothing, then reports the change.
  void Clear();

  void SetOnChange(ChangeHandler handler) { on_change_ = std::move(handler); }

 private:
  void Changed();

  std::unique_ptr<TPngImage> png_;
  ChangeHandler on_change_;
};

}  // namespace platform
