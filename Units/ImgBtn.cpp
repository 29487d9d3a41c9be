/*
 * Keeps the button's own enabled flag in step with the base image's and repaints.
 */
#include "Units/ImgBtn.h"

void TImgBtn::SetEnabled(bool enabled) {
  platform::TImage::SetEnabled(enabled);
  enabled_ = enabled;
  Invalidate();
}
