#pragma once
// The values a launcher carries as this build made it, for telling a branded
// launcher from an unbranded one (packsmith check, publish --self). Any thread.

#include <optional>
#include <string>
#include <vector>

#include "Framework/Resources.h"
#include "Core/SettingsFormat.h"

namespace packsmith {

// The build's default settings (Resources/settings/default.txt).
const SettingsFields& BuildDefaultSettings();

// The names (SettingsListing.h) of the settings in `fields` that still hold the
// build's default, in stored order. The flags and the shortcut name are left out:
// their defaults are fine values for a real launcher.
std::vector<std::string> SettingsStillAtBuildDefault(const SettingsFields& fields);

// Why a launcher with `bundle` must not be published as the launcher that players'
// launchers replace themselves with: its settings are missing or damaged, or its
// server address or news page is still the build's default. Nothing when it is
// branded.
std::optional<std::string> UnbrandedLauncherReason(const platform::ResourceBundle& bundle);

}  // namespace packsmith
