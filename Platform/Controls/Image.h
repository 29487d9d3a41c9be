#pragma once
// TImage: a windowless control that shows a picture; with AutoSize it takes the
// picture's size whenever the picture changes.

#include "Platform/Controls/Control.h"

namespace platform {

class TImage : public TControl {
 public:
  bool AutoSize() const { return auto_size_; }
  void SetAutoSize(bool auto_size) { auto_size_ = auto_size; }

 private:
  bool auto_size_ = false;
};

}  // namespace platform
