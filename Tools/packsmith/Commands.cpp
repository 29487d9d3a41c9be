// The commands that work on a launcher: settings, pack, show.
#include "Tools/packsmith/Commands.h"

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "Platform/Exception.h"
#include "Platform/Resources.h"
#include "Tools/packsmith/Arguments.h"
#include "Tools/packsmith/Help.h"
#include "Tools/packsmith/ImagePack.h"
#include "Tools/packsmith/PngCheck.h"
#include "Tools/packsmith/SettingsOptions.h"
#include "Units/PngPackFormat.h"
#include "Units/SettingsFormat.h"

namespace packsmith {
namespace {

using Kind = OptionSpec::Kind;

Arguments Parse(const char* command, const std::vector<std::string>& args, const std::vector<std::string>& files,
                const std::vector<OptionSpec>& specs) {
  return ParseArguments(command, args, files, specs, FindCommandHelp(command)->synopsis);
}

platform::ReadOnlyTarget ReadOnlyChoice(const Arguments& arguments) {
  return arguments.Has("force") ? platform::ReadOnlyTarget::Replace : platform::ReadOnlyTarget::Refuse;
}

// The launcher's bundle; refuses a file that carries none (not a built launcher).
platform::ResourceBundle ReadLauncherBundle(const std::string& path) {
  platform::ResourceBundle bundle = platform::ReadBundleFromFile(path);
  if (bundle.Empty()) throw platform::Exception(path + ": not a launcher (the file carries no resource bundle)");
  return bundle;
}

// Writes `bundle` into the launcher and says which file was written.
void WriteLauncher(const std::string& launcher, const platform::ResourceBundle& bundle,
                   platform::ReadOnlyTarget read_only, const std::string& what) {
  std::string written;
  try {
    written = platform::ReplaceBundleInFile(launcher, bundle, read_only);
  } catch (const platform::SafeWriteError& error) {
    if (error.Failure() == platform::SafeWriteFailure::ReadOnlyTarget) {
      throw platform::Exception(std::string(error.what()) + "; give --force to replace it anyway");
    }
    throw;
  }
  std::error_code error;
  if (std::filesystem::is_symlink(launcher, error)) {
    std::cout << what << " written to " << written << " (" << launcher << " points to it)\n";
  } else {
    std::cout << what << " written to " << launcher << "\n";
  }
}

void PrintSettings(const platform::ResourceBundle& bundle) {
  const auto stored = bundle.Find(platform::ResourceType::RCData, kSettingsResourceId);
  if (!stored) {
    std::cout << "settings: none\n";
    return;
  }
  const SettingsFields fields = DecodeSettingsResource(*stored);
  std::cout << "settings:\n"
            << "  news: " << fields.newsUrl << "\n"
            << "  server: " << fields.serverAddress << "\n"
            << "  shortcut: " << fields.shortcutName << "\n"
            << "  no-shortcut: " << fields.noShortcutText << "\n"
            << "  reserved: " << fields.reservedFlagText << "\n"
            << "  game-exe: " << fields.gameExe << "\n";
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
}

}  // namespace

void RunSettingsCommand(const std::vector<std::string>& args) {
  std::vector<OptionSpec> specs;
  for (const char* name : kSettingsOptionNames) specs.push_back({name, Kind::Value});
  specs.push_back({"force", Kind::Flag});
  Arguments arguments = Parse("settings", args, {"LAUNCHER"}, specs);
  const std::string& launcher = arguments.files[0];
  const bool force = arguments.Has("force");
  arguments.options.erase("force");
  if (arguments.options.empty()) {
    throw platform::Exception("settings: no setting given (packsmith help settings lists them)");
  }

  platform::ResourceBundle bundle = ReadLauncherBundle(launcher);
  std::optional<SettingsFields> current;
  if (const auto stored = bundle.Find(platform::ResourceType::RCData, kSettingsResourceId)) {
    try {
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

void RunPackCommand(const std::vector<std::string>& args) {
  const Arguments arguments =
      Parse("pack", args, {"LAUNCHER", "DIR"}, {{"no-check", Kind::Flag}, {"force", Kind::Flag}});
  const std::string& launcher = arguments.files[0];
  const ImageCheck check = arguments.Has("no-check") ? ImageCheck::DecodeOnly : ImageCheck::Window;
  const PackFolder folder = ReadPackFolder(arguments.files[1], check);
  for (const std::string& note : folder.notes) std::cerr << "packsmith: note: " << note << "\n";
  platform::ResourceBundle bundle = ReadLauncherBundle(launcher);
  bundle.Set(platform::ResourceType::RCData, kImagePackResourceId, BuildImagePack(folder.images));
  WriteLauncher(launcher, bundle, ReadOnlyChoice(arguments),
                "image pack of " + std::to_string(folder.images.size()) + " images");
  // Not an error: a maker may try a partial skin, but the window will refuse to
  // start without these.
  for (const std::int32_t id : IdentifiersTheWindowUses()) {
    const auto& images = folder.images;
    const bool present = std::any_of(images.begin(), images.end(), [id](const PackImage& i) { return i.id == id; });
    if (!present) std::cerr << "packsmith: warning: the pack has no image " << id << ", which the window uses\n";
  }
}

void RunShowCommand(const std::vector<std::string>& args) {
  const Arguments arguments = Parse("show", args, {"LAUNCHER"}, {});
  const platform::ResourceBundle bundle = ReadLauncherBundle(arguments.files[0]);
  PrintSettings(bundle);
  PrintPack(bundle);
  PrintTrustedKeys(bundle);
}

}  // namespace packsmith
