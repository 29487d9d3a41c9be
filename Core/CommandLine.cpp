/*
 * Turns the launcher's arguments into one mode plus the options of an update run, and builds the
 * help text. Parsing first walks all arguments and only collects flags, then picks the mode from
 * them, which is why the order of options does not matter. A refusal returns at once with just an
 * error text. Nothing is printed or started here.
 */
#include "Core/CommandLine.h"

#include <charconv>
#include <optional>

namespace {

constexpr unsigned kMostDecoderThreads = 256;

// A decoder thread count: decimal digits, 1 to 256.
std::optional<unsigned> ParseJobs(const std::string& text) {
  unsigned value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // Comparing `stop` with the end refuses trailing characters such as "8x", and `error` catches
  // numbers too large for unsigned. from_chars skips no spaces and takes no "+", so " 8" and "+8"
  // fail as well.
  if (text.empty() || error != std::errc() || stop != end || value < 1 || value > kMostDecoderThreads)
    return std::nullopt;
  return value;
}

}  // namespace

// A refused result keeps the default mode, Window, so a caller must look at usageError before it
// acts on the mode.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  bool headless = false, show_settings = false, version = false, help = false, jobs_given = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--jobs" || argument.starts_with("--jobs=")) {
      std::string value;
      if (argument != "--jobs") {
        // 7 is the length of "--jobs=". With nothing after it the value is empty and is refused
        // below.
        value = argument.substr(7);
      } else if (i + 1 < arguments.size()) {
        // Takes the next argument whatever it looks like and steps past it: "--jobs --headless" is
        // refused as a bad count. A "--jobs" at the very end leaves the value empty, with the same
        // outcome.
        value = arguments[++i];
      }
      const auto jobs = ParseJobs(value);
      if (!jobs) return {.usageError = "--jobs needs a count from 1 to 256"};
      // When the option is repeated, the last count stands.
      line.run.decoderThreads = *jobs;
      jobs_given = true;
    } else if (argument == "--headless") {
      headless = true;
    } else if (argument == "--full-check") {
      line.run.fullCheck = true;
    } else if (argument == "--show-settings") {
      show_settings = true;
    } else if (argument == "--version") {
      version = true;
    } else if (argument == "--help" || argument == "-h") {
      help = true;
    } else {
      // Returns before the mode is chosen, so an unknown option is refused even beside --help.
      return {.usageError = "unknown option " + argument};
    }
  }
  // The order of these tests is the precedence: help, version, settings, then a run. The conflict
  // check sits inside the settings branch, so "--version --show-settings --jobs 4" prints the
  // version instead of being refused.
  if (help) {
    line.mode = LauncherMode::Help;
  } else if (version) {
    line.mode = LauncherMode::Version;
  } else if (show_settings) {
    if (headless || line.run.fullCheck || jobs_given)
      return {.usageError = "--show-settings runs no update: it takes no --headless, --full-check or --jobs"};
    line.mode = LauncherMode::ShowSettings;
  } else {
    line.mode = headless ? LauncherMode::Headless : LauncherMode::Window;
  }
  return line;
}

std::string UsageText(std::string_view log_path, std::string_view window_requirement) {
  std::string text =
      "usage: launcher [--headless] [--full-check] [--jobs N]\n"
      "       launcher --show-settings | --version | --help\n"
      "\n"
      "Brings the game installation beside the launcher up to date from the update\n"
      "server named in the launcher's settings, then lets the player start the game.\n";
  // The first branch is wrapped in std::string so that both sides of the conditional have the same
  // type.
  text += window_requirement.empty()
              ? std::string("Without --headless it opens its window.\n")
              : "Without --headless it opens its window (" + std::string(window_requirement) + " is needed).\n";
  text +=
      "\n"
      "  --headless       one update run without a window: status lines and progress on\n"
      "                   standard output, messages on standard error\n"
      "  --full-check     verify every installed file by its digest, whatever the\n"
      "                   stored time says (in the window: the first run)\n"
      "  --jobs N         decoder threads of the download, 1 to 256 (default: one per\n"
      "                   processor; 1 is the single decoder)\n"
      "  --show-settings  print the settings and the images the launcher carries\n"
      "  --version        print the launcher's version\n"
      "  --help, -h       print this text\n"
      "\n"
      "Exit status with --headless: 0 up to date; 1 start-up failure (settings, server\n"
      "address, another launcher already running in this folder); 2 the run ended\n"
      "without bringing the game up to date (list refused, an error, a failed\n"
      "self-update); 3 the download failed (the next start checks again); 4 a newer\n"
      "launcher replaces this one and goes on with the same options. The window ends\n"
      "with 0, or 1 after a start-up failure (another launcher running included).\n"
      "Options it does not understand end any mode with 64.\n"
      "\n";
  // An empty path stands for a user without a state folder, so the text says why there is no log
  // instead of naming one.
  if (log_path.empty()) {
    text += "Run log: none (neither XDG_STATE_HOME nor HOME is set).\n";
  } else {
    text += "Each run, in the window or not, appends what it did to its run log:\n  ";
    text += log_path;
    text += "\n(the file is kept small; the previous part is kept as launcher.log.1).\n";
  }
  return text;
}
