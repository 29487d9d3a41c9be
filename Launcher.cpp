// Program entry of the launcher.
//
// The window is not built yet. For the maker to check a built launcher,
// `launcher --show-settings` loads the settings and the image pack exactly as the
// window will at start-up and prints what it found. A start-up failure ends the
// process with the start-up failure status (1): missing settings after their box on
// standard error, a missing or damaged image pack silently.
#include <cstdio>
#include <string_view>

#include "Platform/ProcessExit.h"
#include "Units/PngPack.h"
#include "Units/Settings.h"

namespace {

constexpr int kUsageStatus = 2;

int ShowSettings() {
  platform::SetExitMode(platform::ExitMode::Headless);
  if (!LoadLauncherSettings()) platform::EndProcess(platform::ExitReason::StartupFailure);
  const Settings& settings = LauncherSettings();
  std::printf("newsUrl: %s\n", settings.newsUrl.c_str());
  std::printf("serverAddress: %s\n", settings.serverAddress.c_str());
  std::printf("shortcutName: %s\n", settings.shortcutName.c_str());
  std::printf("gameExe: %s\n", settings.gameExe.c_str());
  std::printf("noShortcut: %s\n", settings.noShortcut ? "true" : "false");
  std::printf("reservedFlag: %s\n", settings.reservedFlag ? "true" : "false");
  std::printf("storedTime: %.17g\n", settings.storedTime);

  const TPngPack pack(platform::ResourceName(1));
  std::printf("images:");
  // The pack keeps its table last entry first; print it in stored order.
  const auto& entries = pack.Entries();
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) std::printf(" %d", entry->Id);
  std::printf("\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--show-settings") return ShowSettings();
  std::fprintf(stderr, "usage: %s --show-settings\n", argc > 0 ? argv[0] : "launcher");
  return kUsageStatus;
}
