#pragma once
// TImage: a windowless control that shows a picture at its natural size from the
// top-left corner; with AutoSize it takes the picture's size whenever the picture
// changes (an empty picture leaves the size alone). Main thread.

#include "Framework/Controls/GraphicControl.h"
#include "Framework/Graphics/Picture.h"

namespace platform {

class TImage : public TGraphicControl {
 public:
  TImage();

  // The displayed picture. Changing it (Assign, LoadFromPngBytes, Clear) resizes
  // the control under AutoSize and repaints it.
  TPicture& Picture() { return picture_; }
  const TPicture& Picture() const { return picture_; }

  bool AutoSize() const { return auto_size_; }
  // Turning AutoSize on takes the current picture's size at once.
  void SetAutoSize(bool auto_size);

  // Draws the picture with its alpha onto a transparent surface.
  void Paint() override;

 private:
  void PictureChanged();

  TPicture picture_;
  bool auto_size_ = false;
};

}  // namespace platform
