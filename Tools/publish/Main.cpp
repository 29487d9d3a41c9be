// publish: makes an update server's files from a game folder: files.xml and one
// bzip2-compressed copy of every file, for the launcher to fetch.
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "Tools/publish/Publish.h"
#include "Tools/publish/PublishError.h"

namespace {

constexpr const char* kUsage =
    "usage: publish GAME_DIR OUT_DIR [--critical PATH]... [--once PATH]... [--self LAUNCHER_FILE]\n"
    "               [--allow-unbranded-self]\n";

constexpr const char* kHelp =
    "Writes OUT_DIR/files.xml and OUT_DIR/<path>.bz2 for every file below GAME_DIR,\n"
    "ready to be served as the launcher's update server.\n"
    "\n"
    "  --critical PATH       the launcher verifies this file by its digest at every start\n"
    "  --once PATH           the launcher installs this file but never replaces it\n"
    "  --self LAUNCHER_FILE  list this launcher first, served as OUT_DIR/<its name>.bz2;\n"
    "                        launchers with another digest replace themselves with it.\n"
    "                        Give the branded launcher, under the name it has in the\n"
    "                        players' installations; one that still carries the\n"
    "                        build's default settings is refused\n"
    "  --allow-unbranded-self  publish such a launcher all the same\n"
    "  --help                show this text\n"
    "\n"
    "PATH is relative to GAME_DIR, with \"/\" or \"\\\" between folders. OUT_DIR must be\n"
    "absent, empty or an earlier output of publish. Publishing again keeps the timestamp\n"
    "of every unchanged file, so players fetch only what changed. The new output is\n"
    "written beside OUT_DIR and swapped in when complete; after an error the earlier\n"
    "output stays as it was.\n"
    "\n"
    "Symbolic links to files inside GAME_DIR are published with their target's content;\n"
    "links leaving GAME_DIR and links to folders are refused.\n"
    "Exit status: 0 published, 1 refused or failed, 2 wrong usage.\n";

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  publish::PublishOptions options;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage << "\n" << kHelp;
      return 0;
    }
    if (arg == "--allow-unbranded-self") {
      options.unbranded_self = publish::UnbrandedSelf::Allow;
      continue;
    }
    if (arg == "--critical" || arg == "--once" || arg == "--self") {
      if (i + 1 == args.size()) {
        std::cerr << "publish: " << arg << " needs a value\n" << kUsage;
        return 2;
      }
      const std::string& value = args[++i];
      if (arg == "--critical") options.critical.push_back(value);
      if (arg == "--once") options.once.push_back(value);
      if (arg == "--self") {
        if (options.launcher) {
          std::cerr << "publish: --self given twice\n" << kUsage;
          return 2;
        }
        options.launcher = value;
      }
    } else if (arg.rfind("--", 0) == 0) {
      std::cerr << "publish: unknown option \"" << arg << "\"\n" << kUsage;
      return 2;
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2) {
    std::cerr << kUsage << "publish --help tells more\n";
    return 2;
  }
  options.game_folder = positional[0];
  options.output_folder = positional[1];
  options.progress = ::isatty(STDERR_FILENO) ? publish::ProgressDisplay::InPlace : publish::ProgressDisplay::Lines;
  try {
    const publish::PublishSummary summary = publish::Publish(options);
    std::cout << "publish: " << summary.files << " files listed, " << summary.changed
              << " changed or new, in " << (options.output_folder / "files.xml").string() << "\n";
  } catch (const publish::PublishError& error) {
    std::cerr << "publish: " << error.what() << "\n";
    return 1;
  } catch (const std::exception& error) {
    // Filesystem errors (a file that vanished while it was read) and the like.
    std::cerr << "publish: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
