#pragma once
// TImgBtn: the launcher's image button with normal, hover, pressed and disabled
// pictures and frame-strip animation. Main thread only.

#include "Platform/Controls/Image.h"

class TImgBtn : public platform::TImage {
 public:
  TImgBtn() = default;

  bool Enabled() const override { return enabled_; }
  void SetEnabled(bool enabled) override;

 private:
  bool enabled_ = true;
};
