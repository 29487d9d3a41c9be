#include "Platform/UserFolders.h"

#include <cstdlib>

namespace platform {
namespace {

std::string WithoutFinalSlashes(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// $`variable` when it is set to an absolute path (the base directory
// specification says relative values are to be ignored), else $HOME/`fallback`.
std::string XdgFolder(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return WithoutFinalSlashes(value);
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return {};
  return WithoutFinalSlashes(home) + (WithoutFinalSlashes(home) == "/" ? "" : "/") + fallback;
}

}  // namespace

std::string UserStateFolder() { return XdgFolder("XDG_STATE_HOME", ".local/state"); }

std::string UserDataFolder() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }

}  // namespace platform
