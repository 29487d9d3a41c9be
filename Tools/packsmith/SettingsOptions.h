#pragma once
// The settings a maker gives packsmith (or the build's default values file), checked
// before anything is written. Any thread.

#include <map>
#include <string>
#include <vector>

#include "Units/SettingsFormat.h"

namespace packsmith {

// Option names without the leading "--", in stored field order.
inline constexpr const char* kSettingsOptionNames[] = {"news", "server", "shortcut", "no-shortcut", "reserved",
                                                        "game-exe"};

// Parses "--name value" pairs. Throws platform::Exception for an argument that is
// not an option, an option not in `allowed`, an option without a value, or an
// option given twice.
std::map<std::string, std::string> ParseOptions(const std::vector<std::string>& args,
                                                const std::vector<std::string>& allowed);

// Reads "name=value" lines (blank lines and lines starting with "#" skipped) of a
// defaults file. Throws platform::Exception for a line without "=" or a name
// given twice.
std::map<std::string, std::string> ParseSettingsFile(const std::string& text);

// Builds the six fields from the options above. Throws platform::Exception for a
// missing option, a text that is not valid UTF-8, a server address without its
// final "/", a flag other than "0" or "1", an empty game executable, or a text
// too long for a field's 16-bit count of UTF-16 units.
SettingsFields SettingsFromOptions(const std::map<std::string, std::string>& options);

}  // namespace packsmith
