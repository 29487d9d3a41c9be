/*
 * Compares a launcher's settings with the default settings text this program carries, to tell
 * whether the launcher was given values of its own. Both checks read one shared parsed copy of the
 * defaults: one lists the fields that still match, the other stops at the first reason to refuse a
 * bundle.
 */
#include "Tools/common/BuildDefaults.h"

#include "Tools/common/DefaultSettings.h"
#include "Tools/common/SettingsOptions.h"
#include "Core/SettingsListing.h"

namespace packsmith {

const SettingsFields& BuildDefaultSettings() {
  // Parsed on the first call and kept until the program ends, so callers may hold on to the
  // reference.
  static const SettingsFields fields = SettingsFromOptions(ParseSettingsFile(kBuildDefaultSettingsText));
  return fields;
}

std::vector<std::string> SettingsStillAtBuildDefault(const SettingsFields& fields) {
  const SettingsFields& defaults = BuildDefaultSettings();
  std::vector<std::string> names;
  if (fields.newsUrl == defaults.newsUrl) names.push_back(kSettingsNames[0]);
  if (fields.serverAddress == defaults.serverAddress) names.push_back(kSettingsNames[1]);
  if (fields.gameExe == defaults.gameExe) names.push_back(kSettingsNames[5]);
  return names;
}

std::optional<std::string> UnbrandedLauncherReason(const platform::ResourceBundle& bundle) {
  const auto stored = bundle.Find(platform::ResourceType::RCData, kSettingsResourceId);
  if (!stored) return "it carries no settings";
  SettingsFields fields;
  try {
    fields = DecodeSettingsResource(*stored);
  } catch (const SettingsFieldOverrun&) {
    return "its settings are damaged";
  }
  const SettingsFields& defaults = BuildDefaultSettings();
  // With both values at their default only the server address is reported; a default gameExe is no
  // reason here.
  if (fields.serverAddress == defaults.serverAddress) {
    return "its server address is still the build's default " + defaults.serverAddress;
  }
  if (fields.newsUrl == defaults.newsUrl) return "its news page is still the build's default " + defaults.newsUrl;
  return std::nullopt;
}

}  // namespace packsmith
