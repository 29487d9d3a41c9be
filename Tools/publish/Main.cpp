// publish: makes an update server's files from a game folder: files.xml and one
// bzip2-compressed copy of every file, for the launcher to fetch.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <iostream>
#include <string>
#include <vector>

#include "Platform/Console.h"
#include "Tools/publish/Publish.h"
#include "Tools/publish/PublishError.h"
#include "Tools/publish/Signing.h"

namespace {

constexpr const char* kUsage =
    "usage: publish GAME_DIR OUT_DIR [--critical PATH]... [--once PATH]... [--self LAUNCHER_FILE]\n"
    "               [--sign KEY_FILE [--release NUMBER] [--expires-in DAYS]] [--allow-unbranded-self]\n"
    "               [--allow-private-keys]\n"
    "       publish keygen KEY_FILE\n";

constexpr const char* kHelp =
    "Writes OUT_DIR/files.xml and OUT_DIR/<path>.bz2 for every file below GAME_DIR,\n"
    "ready to be served as the launcher's update server. Each .bz2 copy is also\n"
    "written as OUT_DIR/objects/<SHA-256 of the copy>.bz2, named in its entry, which\n"
    "caches may keep for good; the objects the earlier list named stay beside them.\n"
    "scripts/upload-release.sh uploads OUT_DIR with rclone, objects first, list last.\n"
    "\n"
    "  --critical PATH       the launcher verifies this file by its digest at every start\n"
    "  --once PATH           the launcher installs this file but never replaces it\n"
    "  --self LAUNCHER_FILE  list this launcher first, served as OUT_DIR/<its name>.bz2;\n"
    "                        launchers with another digest replace themselves with it.\n"
    "                        Give the branded launcher, under the name it has in the\n"
    "                        players' installations; one that still carries the\n"
    "                        build's default settings is refused\n"
    "  --allow-unbranded-self  publish such a launcher all the same\n"
    "  --sign KEY_FILE       a signed release: writes OUT_DIR/files.xml.sig, signed with\n"
    "                        the private key, and a sha256 attribute on every entry\n"
    "  --release NUMBER      the signed release's number (default: the earlier\n"
    "                        output's + 1, or 1); it must grow with every publish\n"
    "  --expires-in DAYS     launchers refuse the list after this many days (default 28,\n"
    "                        at most 365: a year): publish again before then\n"
    "  --allow-private-keys  publish files that hold a PEM private key (refused\n"
    "                        otherwise: every player would receive them); the --sign\n"
    "                        key may never lie in GAME_DIR or OUT_DIR\n"
    "  --help                show this text\n"
    "\n"
    "publish keygen KEY_FILE makes an Ed25519 key pair: the private key in KEY_FILE,\n"
    "readable only by you, the public key in KEY_FILE.pub (give it to packsmith keys).\n"
    "An existing file is never overwritten. docs/signing.md tells more.\n"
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

// A positive decimal number no greater than `largest`, or nothing.
std::optional<std::uint64_t> Number(const std::string& text, std::uint64_t largest) {
  if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  errno = 0;
  const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
  if (errno != 0 || value == 0 || value > largest) return std::nullopt;
  return value;
}

int Keygen(const std::vector<std::string>& args) {
  if (args.size() != 2) {
    std::cerr << kUsage;
    return 2;
  }
  try {
    publish::MakeKeyPair(args[1], std::cout);
  } catch (const publish::PublishError& error) {
    std::cerr << "publish: " << error.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  publish::PublishOptions options;
  std::vector<std::string> positional;
  if (!args.empty() && args[0] == "keygen") return Keygen(args);
  std::optional<std::string> sign_key, release, expiry_days;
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
    if (arg == "--allow-private-keys") {
      options.private_keys = publish::PrivateKeyFiles::Allow;
      continue;
    }
    if (arg == "--critical" || arg == "--once" || arg == "--self" || arg == "--sign" || arg == "--release" ||
        arg == "--expires-in") {
      if (i + 1 == args.size()) {
        std::cerr << "publish: " << arg << " needs a value\n" << kUsage;
        return 2;
      }
      const std::string& value = args[++i];
      if (arg == "--critical") options.critical.push_back(value);
      if (arg == "--once") options.once.push_back(value);
      if (arg == "--sign") sign_key = value;
      if (arg == "--release") release = value;
      if (arg == "--expires-in") expiry_days = value;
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
  if ((release || expiry_days) && !sign_key) {
    std::cerr << "publish: --release and --expires-in need --sign\n" << kUsage;
    return 2;
  }
  if (sign_key) {
    publish::SigningOptions signing{.keyFile = *sign_key};
    if (release) {
      signing.release = Number(*release, UINT64_MAX);
      if (!signing.release) {
        std::cerr << "publish: --release \"" << *release << "\" is not a number from 1 to 2^64 - 1\n";
        return 2;
      }
    }
    if (expiry_days) {
      const auto days = Number(*expiry_days, publish::kLongestExpiryDays);
      if (!days) {
        std::cerr << "publish: --expires-in \"" << *expiry_days << "\" is not a number of days from 1 to "
                  << publish::kLongestExpiryDays << " (a signed list is valid for a year at most)\n";
        return 2;
      }
      signing.expiryDays = *days;
    }
    options.signing = signing;
  }
  options.game_folder = positional[0];
  options.output_folder = positional[1];
  options.progress = platform::IsTerminal(platform::StandardStream::Error) ? publish::ProgressDisplay::InPlace : publish::ProgressDisplay::Lines;
  try {
    const publish::PublishSummary summary = publish::Publish(options);
    std::cout << "publish: " << summary.files << " files listed, " << summary.changed
              << " changed or new, in " << (options.output_folder / "files.xml").string() << "\n";
    std::cout << "publish: " << summary.compressed << " copies compressed, " << summary.reused
              << " reused from the earlier output\n";
    if (summary.release) {
      std::cout << "publish: signed release " << *summary.release << " in "
                << (options.output_folder / "files.xml.sig").string() << "\n";
    }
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
