// The Linux desktop shortcut: a desktop entry in the user's desktop folder.
#include <cstdlib>

#include "Platform/DesktopEntry_posix.h"
#include "Platform/DesktopShortcut.h"
#include "Platform/Files.h"
#include "Platform/Process.h"
#include "Platform/Resources.h"

namespace platform {
namespace {

// The picture resource that holds the launcher's icon.
constexpr const char* kIconPicture = "Icon";

// The first line that `xdg-user-dir DESKTOP` prints, or empty when it cannot run.
std::string AskXdgUserDir() {
  std::string output = ReadProcessOutput("xdg-user-dir", {"DESKTOP"}).value_or("");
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

void CreateDesktopShortcut(const std::string& target, const std::string& name, const std::string& working_folder,
                           const std::string& description) {
  if (name.empty()) return;
  const std::string base = DesktopFolder() + "/" + name;
  std::string icon_path;
  if (const auto icon = ProcessResources().Find(ResourceType::Picture, kIconPicture)) {
    // The icon failing to be written only leaves the entry without one.
    if (WriteFileAtomically(base + ".png", icon->data(), icon->size())) icon_path = base + ".png";
  }
  const std::string text = DesktopEntryText(target, name, working_folder, description, icon_path);
  // Executable, as desktops ask of entries that they start; a failure is ignored.
  (void)WriteFileAtomically(base + ".desktop", text.data(), text.size(), FileAccess::ProgramForEveryone);
}

}  // namespace platform
