/*
 * Turns a display's DPI into a scale in percent and maps coordinates between design and device
 * pixels at that scale. XftDpiOf can supply the DPI from X resource text. The way back to the
 * design undoes the rounding of ToDevice, so the two must change together.
 */
#include "Framework/Graphics/DisplayScale.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace platform {

int ScalePercentOfDpi(int dpi) {
  if (dpi <= 96) return kDesignScalePercent;
  // Nearest step of 25 % (24 DPI), halves upwards.
  const int steps = (dpi * 100 / 96 + 12) / 25;
  // For 144 DPI the division gives 150, then (150 + 12) / 25 = 6 steps, so 150 %.
  return std::clamp(steps * 25, kDesignScalePercent, kLargestScalePercent);
}

std::optional<int> XftDpiOf(std::string_view resources) {
  constexpr std::string_view kName = "Xft.dpi:";
  std::size_t line_start = 0;
  while (line_start < resources.size()) {
    std::size_t line_end = resources.find('\n', line_start);
    if (line_end == std::string_view::npos) line_end = resources.size();
    const std::string_view line = resources.substr(line_start, line_end - line_start);
    line_start = line_end + 1;
    if (!line.starts_with(kName)) continue;
    const std::string value(line.substr(kName.size()));
    char* end = nullptr;
    const double dpi = std::strtod(value.c_str(), &end);
    // The first matching line decides: a bad value here ends the search.
    if (end == value.c_str() || !std::isfinite(dpi) || dpi < 1.0 || dpi > 10000.0) return std::nullopt;
    return static_cast<int>(std::lround(dpi));
  }
  return std::nullopt;
}

TRect DisplayScale::ToDevice(const TRect& design) const {
  const auto scale = [this](std::int64_t value) { return value * percent_ / 100; };
  return TRect{scale(design.Left), scale(design.Top), scale(design.Right), scale(design.Bottom)};
}

int DisplayScale::ToDesign(int device) const {
  // The largest design coordinate whose first device pixel is not beyond `device`.
  const long long scaled = static_cast<long long>(device) * 100;
  // The quotient can fall short: at 125 %, device 3 gives 300 / 125 = 2, yet design 3 begins at
  // 375 / 100 = 3, so the first loop steps up.
  long long design = scaled / percent_;
  if (scaled < 0 && scaled % percent_ != 0) --design;
  while (ToDevice(static_cast<int>(design + 1)) <= device) ++design;
  while (ToDevice(static_cast<int>(design)) > device) --design;
  return static_cast<int>(design);
}

TRect DisplayScale::ToDesign(const TRect& device) const {
  if (device.IsEmpty()) return TRect{};
  // Right is exclusive, so the last covered pixel is mapped and 1 added.
  const int right = ToDesign(static_cast<int>(device.Right - 1)) + 1;
  const int bottom = ToDesign(static_cast<int>(device.Bottom - 1)) + 1;
  return TRect{ToDesign(static_cast<int>(device.Left)), ToDesign(static_cast<int>(device.Top)), right, bottom};
}

}  // namespace platform
