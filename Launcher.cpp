// Program entry of the launcher.
//
//   launcher                                        the window
//   launcher --headless [--full-check] [--jobs N]   one update run without a window
//   launcher --show-settings                        what the launcher reads from itself
//
// Whatever the mode, the launcher works in its own folder: the listed paths,
// data.dat, ULang.dat and the game sit beside it wherever it was started from.
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Application.h"
#include "Platform/Files.h"
#include "Platform/ProcessExit.h"
#include "Units/Branding.h"
#include "Units/Headless/HeadlessLauncher.h"
#include "Units/Headless/ShowSettings.h"
#include "Units/MainWnd.h"

namespace {

constexpr int kUsageStatus = 2;

constexpr const char* kUsage =
    "usage: launcher [--headless [--full-check] [--jobs N]] | --show-settings | --help\n"
    "\n"
    "Brings the game installation beside the launcher up to date from the update\n"
    "server named in the launcher's settings, then lets the player start the game.\n"
    "Without options it opens its window (an X11 or Wayland display is needed).\n"
    "\n"
    "  --headless       one update run without a window: status lines and progress on\n"
    "                   standard output, messages on standard error\n"
    "  --full-check     verify every installed file by its digest, whatever the\n"
    "                   stored time says\n"
    "  --jobs N         decoder threads of the download (default: one per processor;\n"
    "                   1 is the single decoder)\n"
    "  --show-settings  print the settings and the images the launcher carries\n"
    "\n"
    "Exit status with --headless: 0 up to date; 1 start-up failure (settings, server\n"
    "address); 2 the run ended without bringing the game up to date (list refused,\n"
    "an error, a failed self-update); 3 the download failed (the next start checks\n"
    "again); 4 a newer launcher replaces this one and goes on with the same options.\n";

int Usage(const char* problem) {
  std::fprintf(stderr, "launcher: %s\n%s", problem, kUsage);
  return kUsageStatus;
}

// A decoder thread count: decimal digits, 1 to 256.
std::optional<unsigned> ParseJobs(const std::string& text) {
  unsigned value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end || value < 1 || value > 256) return std::nullopt;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  platform::SetProgramArguments(arguments);
  ApplyLauncherBranding();
  if (::chdir(platform::ExecutableFolder().c_str()) != 0) {
    std::fprintf(stderr, "launcher: cannot work in %s: %s\n", platform::ExecutableFolder().c_str(),
                 std::strerror(errno));
    return headless_status::kStartupFailure;
  }

  bool headless = false;
  bool show_settings = false;
  HeadlessOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--jobs" || argument.starts_with("--jobs=")) {
      std::string value;
      if (argument != "--jobs") {
        value = argument.substr(7);
      } else if (i + 1 < arguments.size()) {
        value = arguments[++i];
      }
      const auto jobs = ParseJobs(value);
      if (!jobs) return Usage("--jobs needs a count from 1 to 256");
      options.decoderThreads = *jobs;
    } else if (argument == "--headless") {
      headless = true;
    } else if (argument == "--full-check") {
      options.fullCheck = true;
    } else if (argument == "--show-settings") {
      show_settings = true;
    } else if (argument == "--help" || argument == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      return Usage(("unknown option " + argument).c_str());
    }
  }
  if (show_settings) return ShowSettings();
  if (headless) return RunHeadless(options);
  return RunWindowedLauncher(argc, argv);
}
