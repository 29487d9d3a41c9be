#pragma once
// The display's scale: how many device pixels the window gives each pixel of its
// design (the skin's 1140 x 720). The window is drawn at 100, 125, 150, 175, 200 %
// (and on up to 300 %), in steps of 25 %, never below its design size. Pure; any
// thread; nothing here throws.

#include <optional>
#include <string_view>

#include "Framework/Graphics/Geometry.h"

namespace platform {

inline constexpr int kDesignScalePercent = 100;
inline constexpr int kLargestScalePercent = 300;

// The scale for a display of `dpi` dots per inch (96 is 100 %): the nearest
// 25 % step, 100 % for anything at or below 96 (or unknown, 0), at most 300 %.
int ScalePercentOfDpi(int dpi);

// The value of "Xft.dpi" in an X resource database text ("Xft.dpi:\t192\n..."),
// rounded to whole dots; empty when it is absent or not a positive number.
std::optional<int> XftDpiOf(std::string_view resources);

// Design coordinates to device pixels and back at a scale in percent.
class DisplayScale {
 public:
  explicit DisplayScale(int percent = kDesignScalePercent)
      : percent_(percent < kDesignScalePercent ? kDesignScalePercent : percent) {}
  int Percent() const { return percent_; }
  bool IsDesignSize() const { return percent_ == kDesignScalePercent; }
  // The device pixel where design coordinate `design` begins (rounded down), so
  // that rectangles that touch in the design touch on the screen too.
  int ToDevice(int design) const { return static_cast<int>(static_cast<long long>(design) * percent_ / 100); }
  TRect ToDevice(const TRect& design) const;
  // The design coordinate a device pixel lies in.
  int ToDesign(int device) const;
  // The device rectangle in design coordinates, grown to whole design pixels.
  TRect ToDesign(const TRect& device) const;
  bool operator==(const DisplayScale&) const = default;

 private:
  int percent_;
};

}  // namespace platform
