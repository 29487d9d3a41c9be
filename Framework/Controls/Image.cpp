#include "Framework/Controls/Image.h"

#include "Framework/Graphics/Canvas.h"

namespace platform {

TImage::TImage() {
  picture_.SetOnChange([this](TPicture*) { PictureChanged(); });
}

void TImage::SetAutoSize(bool auto_size) {
  auto_size_ = auto_size;
  if (auto_size_ && !picture_.Empty()) SetBounds(Left(), Top(), picture_.Width(), picture_.Height());
}

void TImage::PictureChanged() {
  // SetBounds repaints when the size changes; otherwise paint here.
  if (auto_size_ && !picture_.Empty() && (picture_.Width() != Width() || picture_.Height() != Height())) {
    SetBounds(Left(), Top(), picture_.Width(), picture_.Height());
    return;
  }
  Paint();
}

void TImage::Paint() {
  TBitmap& canvas = PrepareCanvas();
  if (const TPngImage* png = picture_.Png())
    DrawImage(canvas, TRect{0, 0, png->Width(), png->Height()}, *png);
  Invalidate();
}

}  // namespace platform
