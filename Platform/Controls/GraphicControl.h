#pragma once
// TGraphicControl: a windowless control that draws itself in Paint.

#include "Platform/Controls/Control.h"

namespace platform {

class TGraphicControl : public TControl {
 public:
  // Draws the control. Main thread.
  virtual void Paint() {}
};

}  // namespace platform
