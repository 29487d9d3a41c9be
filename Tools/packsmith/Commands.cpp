#include "Tools/packsmith/Commands.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "Platform/Exception.h"
#include "Platform/Resources.h"
#include "Tools/packsmith/ImagePack.h"
#include "Tools/packsmith/PngCheck.h"
#include "Tools/packsmith/SettingsOptions.h"
#include "Units/PngPackFormat.h"
#include "Units/SettingsFormat.h"

namespace packsmith {
namespace {

// The launcher's bundle; refuses a file that carries none (not a built launcher).
platform::ResourceBundle ReadLauncherBundle(const std::string& path) {
  platform::ResourceBundle bundle = platform::ReadBundleFromFile(path);
  if (bundle.Empty()) throw platform::Exception(path + ": not a launcher (the file carries no resource bundle)");
  return bundle;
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
  if (args.empty()) throw platform::Exception("settings: missing LAUNCHER");
  const std::string& launcher = args[0];
  const auto options = ParseOptions({args.begin() + 1, args.end()},
                                    {std::begin(kSettingsOptionNames), std::end(kSettingsOptionNames)});
  const auto stored = EncodeSettingsResource(SettingsFromOptions(options));
  platform::ResourceBundle bundle = ReadLauncherBundle(launcher);
  bundle.Set(platform::ResourceType::RCData, kSettingsResourceId, stored);
  platform::ReplaceBundleInFile(launcher, bundle);
  std::cout << "settings written to " << launcher << "\n";
}

void RunPackCommand(const std::vector<std::string>& args) {
  if (args.size() != 2) throw platform::Exception("pack: expected LAUNCHER DIR");
  const std::string& launcher = args[0];
  const auto images = ReadPackFolder(args[1]);
  auto stored = BuildImagePack(images);
  platform::ResourceBundle bundle = ReadLauncherBundle(launcher);
  bundle.Set(platform::ResourceType::RCData, kImagePackResourceId, std::move(stored));
  platform::ReplaceBundleInFile(launcher, bundle);
  std::cout << "image pack of " << images.size() << " images written to " << launcher << "\n";
  // Not an error: a maker may try a partial skin, but the window will refuse to
  // start without these.
  for (const std::int32_t id : IdentifiersTheWindowUses()) {
    const bool present = std::any_of(images.begin(), images.end(), [id](const PackImage& i) { return i.id == id; });
    if (!present) std::cerr << "packsmith: warning: the pack has no image " << id << ", which the window uses\n";
  }
}

void RunShowCommand(const std::vector<std::string>& args) {
  if (args.size() != 1) throw platform::Exception("show: expected LAUNCHER");
  const platform::ResourceBundle bundle = ReadLauncherBundle(args[0]);
  PrintSettings(bundle);
  PrintPack(bundle);
}

}  // namespace packsmith
