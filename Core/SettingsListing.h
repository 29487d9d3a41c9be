#pragma once
// How the launcher's settings are named and printed, the same way by the
// launcher's --show-settings and by packsmith (show, check): each setting under
// the name of the packsmith option that writes it, flags as the "0" or "1" the
// maker writes. Any thread.

#include <array>
#include <string>
#include <string_view>

#include "Core/SettingsFormat.h"

// The settings' names in stored field order: packsmith's option names without "--".
inline constexpr std::array<const char*, 6> kSettingsNames = {"news",        "server",   "shortcut",
                                                              "no-shortcut", "reserved", "game-exe"};

// One "name: value" line per setting, in stored order, each after `indent`.
std::string SettingsListing(const SettingsFields& fields, std::string_view indent);

// The stored time as a reader wants it: "2026-12-15 21:33:56 UTC (1765834436.5)"
// for seconds since 1970 (the timestamps publish writes); "none (0: every
// installed file is checked by its digest)" for 0; the bare number for a value
// that is no date between the years 1970 and 9999.
std::string StoredTimeText(double stored_time);
