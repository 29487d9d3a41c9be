#pragma once
// TALProgressBar: the launcher's progress bar, drawn from skin images.
//
// Every setter stores its value without clamping and repaints. Main thread only;
// the update engine changes Position and Max inside its synchronous calls.

#include <cstdint>

#include "Platform/Controls/GraphicControl.h"

enum class TProgressDirection { pdLeftToRight = 0, pdRightToLeft = 1, pdBottomToTop = 2, pdTopToBottom = 3 };

class TALProgressBar : public platform::TGraphicControl {
 public:
  TALProgressBar();

  std::int64_t Position() const { return position_; }
  std::int64_t Min() const { return min_; }
  std::int64_t Max() const { return max_; }
  TProgressDirection Direction() const { return direction_; }
  std::int32_t PeakOffsetX() const { return peak_offset_x_; }
  std::int32_t PeakOffsetY() const { return peak_offset_y_; }
  std::int32_t DecorationOffsetX() const { return decoration_offset_x_; }
  std::int32_t DecorationOffsetY() const { return decoration_offset_y_; }

  void SetPosition(std::int64_t value);
  void SetMin(std::int64_t value);
  void SetMax(std::int64_t value);
  void SetProgressDirection(TProgressDirection value);
  void SetPeakX(std::int32_t value);
  void SetPeakY(std::int32_t value);
  void SetDecorX(std::int32_t value);
  void SetDecorY(std::int32_t value);

  void Paint() override;

 private:
  std::int32_t peak_offset_x_ = 0;
  std::int32_t peak_offset_y_ = 0;
  std::int32_t decoration_offset_x_ = 0;
  std::int32_t decoration_offset_y_ = 0;
  std::int64_t position_ = 0;
  std::int64_t min_ = 0;
  std::int64_t max_ = 100;
  TProgressDirection direction_ = TProgressDirection::pdLeftToRight;
};
