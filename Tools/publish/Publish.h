#pragma once
// One publish: a game folder in, files.xml and the .bz2 copies out.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Tools/publish/Compressor.h"

namespace publish {

// Whether a `--self` launcher that still carries the build's default settings
// (or none) is refused: players' launchers would replace themselves with it and
// lose their settings.
enum class UnbrandedSelf { Refuse, Allow };

struct PublishOptions {
  std::filesystem::path game_folder;
  std::filesystem::path output_folder;
  std::vector<std::string> critical;  // relative paths ("/" or "\" separated)
  std::vector<std::string> once;      // relative paths ("/" or "\" separated)
  std::optional<std::filesystem::path> launcher;  // the launcher file for `self`
  UnbrandedSelf unbranded_self = UnbrandedSelf::Refuse;
  ProgressDisplay progress = ProgressDisplay::Lines;
};

struct PublishSummary {
  std::size_t files = 0;    // ordinary entries listed
  std::size_t changed = 0;  // of which changed or new since the earlier list
};

// Writes the output folder anew: files.xml and OUT/<path>.bz2 for every file (and
// OUT/<launcher name>.bz2). The output folder must be absent, empty or an earlier
// output of this tool (it holds files.xml), and must not overlap the game folder.
// Throws PublishError naming the file or option at fault; the earlier output then
// stays exactly as it was. Main thread (compression runs on worker threads).
PublishSummary Publish(const PublishOptions& options);

}  // namespace publish
