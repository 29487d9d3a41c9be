#include "Framework/Controls/Control.h"

#include "Framework/MainThread.h"

namespace platform {

void TControl::SetBounds(int left, int top, int width, int height) {
  CheckMainThread("TControl::SetBounds");
  const bool resized = width != width_ || height != height_;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  if (resized) Resized();
  Invalidate();
}

void TControl::SetVisible(bool visible) {
  CheckMainThread("TControl::SetVisible");
  if (visible_ == visible) return;
  visible_ = visible;
  Invalidate();
}

void TControl::SetEnabled(bool enabled) {
  CheckMainThread("TControl::SetEnabled");
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Invalidate();
}

void TControl::SetTag(std::int64_t tag) {
  CheckMainThread("TControl::SetTag");
  tag_ = tag;
}

void TControl::Invalidate() {
  CheckMainThread("TControl::Invalidate");
  ++invalidations_;
}

}  // namespace platform
