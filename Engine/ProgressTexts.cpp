// The texts of the progress display: speed, sizes, percentage, and the
// Content-Length header of the list transfer.
#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>

#include "Engine/ProgressTexts.h"

namespace {

constexpr std::int64_t kGigabyteThreshold = 1'000'000'000;

// printf into a std::string; every format here is short.
template <typename... Args>
std::string Format(const char* format, Args... args) {
  char buffer[128];
  const int length = std::snprintf(buffer, sizeof buffer, format, args...);
  if (length < 0) return {};
  return std::string(buffer, std::min(static_cast<std::size_t>(length), sizeof buffer - 1));
}

}  // namespace

std::string FormatSpeedText(double bytes_per_second) {
  if (bytes_per_second < 1000) return Format("%.0f B/s", bytes_per_second);
  if (bytes_per_second < 1000000) return Format("%.0f KB/s", bytes_per_second * 0.001);
  return Format("%.1f MB/s", bytes_per_second * 1e-6);
}

std::string FormatSizeText(std::int64_t received, std::int64_t planned) {
  std::string text = received <= kGigabyteThreshold ? Format("%.0lf MB / ", received * 1e-6)
                                                    : Format("%.1lf GB / ", received * 1e-9);
  text += planned <= kGigabyteThreshold ? Format("%.0lf MB", planned * 1e-6) : Format("%.1lf GB", planned * 1e-9);
  return text;
}

std::string FormatPercentText(std::int64_t received, std::int64_t planned) {
  // Printed as an unsigned 32-bit number: a count above the plan shows above 100.
  const auto percent = static_cast<std::uint32_t>((100 * received) / planned);
  return Format("%u%%", percent);
}

std::string FormatListSizeText(std::int64_t received, std::int64_t total_max) {
  return Format("%.1lf MB / %.1f MB", received * 1e-6, total_max * 1e-6);
}

std::optional<std::int64_t> ParseContentLengthLine(std::string_view line) {
  // Exact case only: a line such as "content-length: 5" changes nothing.
  if (line.find("Content-Length:") == std::string_view::npos) return std::nullopt;
  std::size_t at = line.find(':') + 1;
  while (at < line.size() && line[at] == ' ') ++at;
  bool negative = false;
  if (at < line.size() && (line[at] == '-' || line[at] == '+')) negative = line[at++] == '-';
  if (at >= line.size() || !std::isdigit(static_cast<unsigned char>(line[at]))) return std::nullopt;
  std::uint64_t value = 0;
  for (; at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])); ++at) {
    const auto digit = static_cast<unsigned>(line[at] - '0');
    // A value beyond the signed 64-bit range is no length at all. Checked before
    // the step, so that no number of digits can wrap it back into range.
    if (value > (static_cast<std::uint64_t>(INT64_MAX) - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
}
