/*
 * Formats settings and the stored time as text for people to read. The two functions are
 * independent and keep no state.
 */
#include "Core/SettingsListing.h"

#include <chrono>
#include <cmath>
#include <cstdio>

std::string SettingsListing(const SettingsFields& fields, std::string_view indent) {
  // Values and names are paired by index alone, so this order must match kSettingsNames.
  const std::array<const std::string*, 6> values = {&fields.newsUrl,         &fields.serverAddress,
                                                    &fields.shortcutName,    &fields.noShortcutText,
                                                    &fields.reservedFlagText, &fields.gameExe};
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    text += std::string(indent) + kSettingsNames[i] + ": " + *values[i] + "\n";
  }
  return text;
}

std::string StoredTimeText(double stored_time) {
  char number[40];
  std::snprintf(number, sizeof number, "%.17g", stored_time);
  // Negative zero compares equal too, so it also gives this text and not "-0".
  if (stored_time == 0.0) return "none (0: every installed file is checked by its digest)";
  // 253402300800 is 10000-01-01 00:00 UTC.
  if (!std::isfinite(stored_time) || stored_time < 0.0 || stored_time >= 253402300800.0) return number;
  using namespace std::chrono;
  // Drops the fraction: 1765834436.5 is shown as second 1765834436, while the number in
  // parentheses keeps the .5.
  const sys_seconds time{seconds{static_cast<long long>(std::floor(stored_time))}};
  const sys_days day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss clock{time - day};
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02lld:%02lld:%02lld UTC (%s)", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<long long>(clock.hours().count()), static_cast<long long>(clock.minutes().count()),
                static_cast<long long>(clock.seconds().count()), number);
  return text;
}
