/*
 * Prints what the launcher loads at start, then judges whether its image pack is enough for the
 * window. The pack's entries serve twice: they are listed on standard output, then searched for
 * missing images, which decides the return value.
 */
#include "Headless/ShowSettings.h"

#include <cstdio>
#include <string>
#include <vector>

#include "Framework/ProcessExit.h"
#include "Core/Branding.h"
#include "Skin/PngPack.h"
#include "Core/Settings.h"
#include "Core/SettingsListing.h"
#include "Skin/WindowImages.h"

namespace {

// The values are matched to the fields by position, so their order must follow SettingsFields; two
// swapped strings would still compile.
SettingsFields AsFields(const Settings& settings) {
  return {settings.newsUrl,
          settings.serverAddress,
          settings.shortcutName,
          settings.noShortcut ? "1" : "0",
          settings.reservedFlag ? "1" : "0",
          settings.gameExe};
}

}  // namespace

int ShowSettings() {
  platform::SetExitMode(platform::ExitMode::Headless);
  if (!LoadLauncherSettings()) platform::EndProcess(platform::ExitReason::StartupFailure);
  const Settings& settings = LauncherSettings();
  std::fputs(SettingsListing(AsFields(settings), "").c_str(), stdout);
  std::printf("stored-time: %s\n", StoredTimeText(settings.storedTime).c_str());
  std::fputs(BrandingListing(LauncherBranding(), "").c_str(), stdout);

  const TPngPack pack{platform::ResourceName(kImagePackResourceId)};
  std::printf("images:");
  // The pack keeps its table last entry first; print it in stored order.
  const auto& entries = pack.Entries();
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) std::printf(" %d", entry->Id);
  std::printf("\n");
  // Flushed before the error line, so the listing comes first when both streams share a terminal.
  std::fflush(stdout);

  const std::vector<std::int32_t> missing = MissingWindowImages(entries);
  if (missing.empty()) return 0;
  std::string ids;
  // Each number brings its own leading space: 3 and 7 give " 3 7", which follows the colon
  // directly.
  for (const std::int32_t id : missing) ids += " " + std::to_string(id);
  std::fprintf(stderr, "launcher: the image pack lacks images the window needs:%s\n", ids.c_str());
  return 1;
}
