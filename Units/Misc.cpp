#include "Units/Misc.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "Platform/Files.h"
#include "Platform/Resources.h"

extern char** environ;

namespace {

// The picture resource that holds the launcher's icon.
constexpr const char* kIconPicture = "Icon";

// The first line that `xdg-user-dir DESKTOP` prints, or empty when it cannot run.
std::string AskXdgUserDir() {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  char program[] = "xdg-user-dir";
  char key[] = "DESKTOP";
  char* arguments[] = {program, key, nullptr};
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, program, &actions, nullptr, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_ends[1]);
  std::string output;
  if (spawned == 0) {
    char buffer[512];
    ssize_t n = 0;
    while ((n = read(pipe_ends[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<std::size_t>(n));
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) output.clear();
  }
  close(pipe_ends[0]);
  if (const auto end = output.find('\n'); end != std::string::npos) output.resize(end);
  return output;
}

}  // namespace

std::string QuoteExecArgument(std::string_view argument) {
  // Reserved characters of the Exec key; an argument with any of them is quoted.
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string text;
  const bool quote = argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
  for (const char c : argument) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) text += '\\';
    text += c;
    if (c == '%') text += '%';
  }
  return quote ? "\"" + text + "\"" : text;
}

std::string EscapeDesktopString(std::string_view value) {
  std::string text;
  for (const char c : value) {
    switch (c) {
      case '\\': text += "\\\\"; break;
      case '\n': text += "\\n"; break;
      case '\t': text += "\\t"; break;
      case '\r': text += "\\r"; break;
      default: text += c;
    }
  }
  return text;
}

std::string DesktopEntryText(std::string_view target, std::string_view name, std::string_view working_folder,
                             std::string_view description, std::string_view icon_path) {
  std::string text = "[Desktop Entry]\nType=Application\n";
  text += "Name=" + EscapeDesktopString(name) + "\n";
  text += "Comment=" + EscapeDesktopString(description) + "\n";
  // The Exec value is a string too: quoting first, then the string escapes.
  text += "Exec=" + EscapeDesktopString(QuoteExecArgument(target)) + "\n";
  text += "Path=" + EscapeDesktopString(working_folder) + "\n";
  if (!icon_path.empty()) text += "Icon=" + EscapeDesktopString(icon_path) + "\n";
  text += "Terminal=false\n";
  return text;
}

std::string DesktopFolder() {
  std::string folder = AskXdgUserDir();
  if (folder.empty()) {
    const char* home = std::getenv("HOME");
    folder = std::string(home != nullptr ? home : "") + "/Desktop";
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

void CreateDesktopIcon(const std::string& target, const std::string& name, const std::string& working_folder,
                       const std::string& description) {
  if (name.empty()) return;
  const std::string base = DesktopFolder() + "/" + name;
  std::string icon_path;
  if (const auto icon = platform::ProcessResources().Find(platform::ResourceType::Picture, kIconPicture)) {
    // The icon failing to be written only leaves the entry without one.
    if (platform::WriteFileAtomically(base + ".png", icon->data(), icon->size())) icon_path = base + ".png";
  }
  const std::string text = DesktopEntryText(target, name, working_folder, description, icon_path);
  // Executable, as desktops ask of entries that they start; a failure is ignored.
  platform::WriteFileAtomically(base + ".desktop", text.data(), text.size(), 0755);
}
