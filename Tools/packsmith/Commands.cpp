// The commands that write and show a launcher's settings: settings, show.
#include "Tools/packsmith/Commands.h"

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "Framework/Exception.h"
#include "Framework/Resources.h"
#include "Tools/packsmith/Arguments.h"
#include "Tools/packsmith/Help.h"
#include "Tools/common/ImagePack.h"
#include "Tools/packsmith/LauncherFile.h"
#include "Tools/common/PngCheck.h"
#include "Tools/common/SettingsOptions.h"
#include "Core/Branding.h"
#include "Skin/PngPackFormat.h"
#include "Core/SettingsFormat.h"
#include "Core/SettingsListing.h"
#include "Skin/WindowImages.h"

namespace packsmith {
namespace {

using Kind = OptionSpec::Kind;

// Gives the parser the command's synopsis from the help table, so the usage text and the command
// share one source. The lookup result is dereferenced unchecked, so `command` must be a name that
// CommandHelps() holds.
Arguments Parse(const char* command, const std::vector<std::string>& args, const std::vector<std::string>& files,
                const std::vector<OptionSpec>& specs) {
  return ParseArguments(command, args, files, specs, FindCommandHelp(command)->synopsis);
}

// A decoding exception passes through, so damaged settings end show here, before the branding and
// everything after it.
void PrintSettings(const platform::ResourceBundle& bundle) {
  const auto stored = bundle.Find(platform::ResourceType::RCData, kSettingsResourceId);
  if (!stored) {
    std::cout << "settings: none\n";
    return;
  }
  std::cout << "settings:\n" << SettingsListing(DecodeSettingsResource(*stored), "  ");
}

void PrintBranding(const platform::ResourceBundle& bundle) {
  const auto stored = bundle.Find(platform::ResourceType::RCData, kBrandingResourceId);
  // Heading and listing test the same `stored`, so a launcher without a branding resource lists
  // the default values under a heading that says so.
  std::cout << (stored ? "branding:\n" : "branding: the build's defaults\n")
            << BrandingListing(stored ? DecodeBranding(*stored) : BuildDefaultBranding(), "  ");
}

void PrintPack(const platform::ResourceBundle& bundle) {
  const auto stored = bundle.Find(platform::ResourceType::RCData, kImagePackResourceId);
  if (!stored) {
    std::cout << "image pack: none\n";
    return;
  }
  const UnsealedPack pack = OpenImagePack(*stored);
  std::cout << "image pack: " << pack.entries.size() << " images\n";
  // In table order, the Offset-0 entry first: the reader holds them the other way.
  for (auto entry = pack.entries.rbegin(); entry != pack.entries.rend(); ++entry) {
    const PngSize size = CheckPng(PackImageRegion(pack, *entry), "image " + std::to_string(entry->Id));
    std::cout << "  " << entry->Id << ": " << size.width << "x" << size.height << ", offset " << entry->Offset
              << ", reserved " << entry->Reserved << "\n";
  }
  std::string missing;
  // Each identifier brings its own leading space, so 54 and 55 print as "needs: 54 55", and an
  // empty string means that nothing is missing.
  for (const std::int32_t id : MissingWindowImages(pack.entries)) missing += " " + std::to_string(id);
  if (!missing.empty()) std::cout << "  lacks images the window needs:" << missing << "\n";
}

}  // namespace

// Lays the given options over the decoded current settings and stores the result as one resource.
// The launcher is written only by the last call, so an exception before it leaves the file
// untouched.
void RunSettingsCommand(const std::vector<std::string>& args) {
  std::vector<OptionSpec> specs;
  for (const char* name : kSettingsOptionNames) specs.push_back({name, Kind::Value});
  specs.push_back({"force", Kind::Flag});
  Arguments arguments = Parse("settings", args, {"LAUNCHER"}, specs);
  const std::string& launcher = arguments.files[0];
  const bool force = arguments.Has("force");
  // What stays in the map must be settings alone, because the emptiness test and MergeSettings
  // both take it whole. With --force as the only option the map is empty here and the command
  // refuses.
  arguments.options.erase("force");
  if (arguments.options.empty()) {
    throw platform::Exception("settings: no setting given (packsmith help settings lists them)");
  }

  platform::ResourceBundle bundle = ReadLauncherBundle(launcher);
  // Stays empty when the launcher has no settings resource or a damaged one; MergeSettings then
  // has only the given options to work from.
  std::optional<SettingsFields> current;
  if (const auto stored = bundle.Find(platform::ResourceType::RCData, kSettingsResourceId)) {
    try {
      // Only a field overrun counts as damage to be replaced; another exception from decoding ends
      // the command.
      current = DecodeSettingsResource(*stored);
    } catch (const SettingsFieldOverrun&) {
      // Damaged settings are replaced as a whole, like a launcher without any.
      std::cerr << "packsmith: warning: the launcher's current settings are damaged; all six options are needed\n";
    }
  }
  const auto stored = EncodeSettingsResource(MergeSettings(current, arguments.options));
  bundle.Set(platform::ResourceType::RCData, kSettingsResourceId, stored);
  WriteLauncher(launcher, bundle, force ? platform::ReadOnlyTarget::Replace : platform::ReadOnlyTarget::Refuse,
                "settings");
}

void RunShowCommand(const std::vector<std::string>& args) {
  // The empty option list means that show declares no options of its own.
  const Arguments arguments = Parse("show", args, {"LAUNCHER"}, {});
  const platform::ResourceBundle bundle = ReadLauncherBundle(arguments.files[0]);
  PrintSettings(bundle);
  PrintBranding(bundle);
  PrintIcon(bundle);
  PrintPack(bundle);
  PrintTrustedKeys(bundle);
}

}  // namespace packsmith
