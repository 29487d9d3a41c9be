#pragma once
// TLabel: a text control. Drawing (font, colour, alignment) comes with the window.

#include <string>

#include "Framework/Controls/Control.h"

namespace platform {

class TLabel : public TControl {
 public:
  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption) {
    if (caption == caption_) return;
    caption_ = std::move(caption);
    Invalidate();
  }

 private:
  std::string caption_;
};

}  // namespace platform
