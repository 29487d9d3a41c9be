// packsmith: writes the maker's settings and skin image pack into a built launcher.
#include <iostream>
#include <string>
#include <vector>

#include "Platform/Exception.h"
#include "Tools/packsmith/Commands.h"

namespace {

constexpr const char* kUsage =
    "usage: packsmith settings LAUNCHER --news URL --server URL --shortcut NAME --no-shortcut 0|1\n"
    "                          --reserved 0|1 --game-exe PATH\n"
    "       packsmith pack LAUNCHER DIR     (DIR holds <identifier>.png files)\n"
    "       packsmith show LAUNCHER\n";

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string& command = args[0];
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  try {
    if (command == "settings") {
      packsmith::RunSettingsCommand(rest);
    } else if (command == "pack") {
      packsmith::RunPackCommand(rest);
    } else if (command == "show") {
      packsmith::RunShowCommand(rest);
    } else {
      std::cerr << "packsmith: unknown command \"" << command << "\"\n" << kUsage;
      return 2;
    }
  } catch (const platform::Exception& error) {
    std::cerr << "packsmith: " << error.what() << "\n";
    return 1;
  } catch (const std::exception& error) {
    // Filesystem errors (a folder that vanished while it was read) and the like.
    std::cerr << "packsmith: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
