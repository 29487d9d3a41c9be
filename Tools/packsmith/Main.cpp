// packsmith: writes the maker's settings and skin image pack into a built launcher,
// and makes the animated button's frame strips. `packsmith --help` lists the
// commands; Help.cpp holds every page.
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Framework/Exception.h"
#include "Platform/Files.h"
#include "Tools/packsmith/Arguments.h"
#include "Tools/packsmith/Commands.h"
#include "Tools/packsmith/Help.h"

namespace {

// Every line of a refusal (one per refused file) as its own "packsmith: " line.
void PrintRefusal(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) std::cerr << "packsmith: " << line << "\n";
}

int RunHelp(const std::vector<std::string>& rest) {
  if (rest.empty() || packsmith::AsksForHelp(rest)) {
    std::cout << packsmith::OverallUsage();
    return 0;
  }
  if (const auto* help = packsmith::FindCommandHelp(rest[0])) {
    std::cout << packsmith::CommandUsage(*help);
    return 0;
  }
  std::cerr << "packsmith: no command \"" << rest[0] << "\"\n" << packsmith::OverallUsage();
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::cerr << packsmith::OverallUsage();
    return 2;
  }
  const std::string& command = args[0];
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (command == "--help" || command == "-h") return RunHelp({});
  if (command == "help") return RunHelp(rest);
  const auto* help = packsmith::FindCommandHelp(command);
  if (help == nullptr) {
    std::cerr << "packsmith: unknown command \"" << command << "\"";
    // "packsmith launcher settings ...": the file came before the command.
    if (!rest.empty() && packsmith::FindCommandHelp(rest[0]) != nullptr && platform::FileExists(command)) {
      std::cerr << "; the command comes first: packsmith " << rest[0] << " " << command << " ...";
    }
    std::cerr << "\n" << packsmith::OverallUsage();
    return 2;
  }
  if (packsmith::AsksForHelp(rest)) {
    std::cout << packsmith::CommandUsage(*help);
    return 0;
  }
  try {
    if (command == "settings") {
      packsmith::RunSettingsCommand(rest);
    } else if (command == "pack") {
      packsmith::RunPackCommand(rest);
    } else if (command == "branding") {
      packsmith::RunBrandingCommand(rest);
    } else if (command == "icon") {
      packsmith::RunIconCommand(rest);
    } else if (command == "links") {
      packsmith::RunLinksCommand(rest);
    } else if (command == "check") {
      packsmith::RunCheckCommand(rest);
    } else if (command == "export") {
      packsmith::RunExportCommand(rest);
    } else if (command == "show") {
      packsmith::RunShowCommand(rest);
    } else if (command == "keys") {
      packsmith::RunKeysCommand(rest);
    } else if (command == "strip") {
      packsmith::RunStripCommand(rest);
    } else if (command == "unstrip") {
      packsmith::RunUnstripCommand(rest);
    } else if (command == "sign") {
      packsmith::RunSignCommand(rest);
    } else if (command == "setup") {
      packsmith::RunSetupCommand(rest);
    }
  } catch (const std::exception& error) {
    // platform::Exception with the failed checks; filesystem errors (a folder that
    // vanished while it was read) and the like.
    PrintRefusal(error.what());
    return 1;
  }
  return 0;
}
