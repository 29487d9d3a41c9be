/*
 * Stores a control's bounds and flags and requests repaints; setting a flag to its current value
 * does nothing.
 */
#include "Platform/Controls/Control.h"

namespace platform {

void TControl::SetBounds(int left, int top, int width, int height) {
  const bool resized = width != width_ || height != height_;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  // Called once all four bounds are stored; a pure move skips it.
  if (resized) Resized();
  Invalidate();
}

void TControl::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  Invalidate();
}

void TControl::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Invalidate();
}

}  // namespace platform
