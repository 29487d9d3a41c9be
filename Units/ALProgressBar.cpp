#include "Units/ALProgressBar.h"

TALProgressBar::TALProgressBar() { SetBounds(0, 0, 200, 20); }

void TALProgressBar::SetPosition(std::int64_t value) {
  position_ = value;
  Paint();
}

void TALProgressBar::SetMin(std::int64_t value) {
  min_ = value;
  Paint();
}

void TALProgressBar::SetMax(std::int64_t value) {
  max_ = value;
  Paint();
}

void TALProgressBar::SetProgressDirection(TProgressDirection value) {
  direction_ = value;
  Paint();
}

void TALProgressBar::SetPeakX(std::int32_t value) {
  peak_offset_x_ = value;
  Paint();
}

void TALProgressBar::SetPeakY(std::int32_t value) {
  peak_offset_y_ = value;
  Paint();
}

void TALProgressBar::SetDecorX(std::int32_t value) {
  decoration_offset_x_ = value;
  Paint();
}

void TALProgressBar::SetDecorY(std::int32_t value) {
  decoration_offset_y_ = value;
  Paint();
}

void TALProgressBar::Paint() { Invalidate(); }
