#pragma once
// The settings a maker gives packsmith (or the build's default values file), checked
// before anything is written. Any thread.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Core/SettingsFormat.h"
#include "Core/SettingsListing.h"

namespace packsmith {

// Option names without the leading "--", in stored field order.
inline constexpr const auto& kSettingsOptionNames = kSettingsNames;

// Reads "name=value" lines (blank lines and lines starting with "#" skipped) of a
// defaults file. Throws platform::Exception for a line without "=" or a name
// given twice.
std::map<std::string, std::string> ParseSettingsFile(const std::string& text);

// Builds the six fields from the options above. Throws platform::Exception for a
// missing option, a text that is not valid UTF-8, a server address without its
// final "/", a flag other than "0" or "1", a game executable that is empty,
// absolute (starts with "/", "\" or a drive such as "C:") or has a ".." part, a
// shortcut name with "/" or a control character, or a text too long for a field's
// 16-bit count of UTF-16 units.
SettingsFields SettingsFromOptions(const std::map<std::string, std::string>& options);

// The options a launcher's current settings amount to (all six).
std::map<std::string, std::string> OptionsFromSettings(const SettingsFields& fields);

// The launcher's new settings: `current` (nothing for a launcher without settings)
// with the options in `given` changed. Throws as SettingsFromOptions; when there
// are no current settings, a missing option is reported with the note that a
// launcher without settings needs all six.
SettingsFields MergeSettings(const std::optional<SettingsFields>& current,
                             const std::map<std::string, std::string>& given);

}  // namespace packsmith
