// The Linux desktop shortcut: a desktop entry in the user's desktop folder and in
// the applications menu, with the icon in the user's icon folder.
#include <cstdio>
#include <cstdlib>

#include "Platform/posix/DesktopEntry.h"
#include "Platform/DesktopShortcut.h"
#include "Platform/Files.h"
#include "Platform/Process.h"
#include "Platform/FileSystem.h"
#include "Framework/Resources.h"
#include "Platform/UserFolders.h"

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
  text += "Categories=Game;\n";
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

std::string IconPath(const std::string& data_folder, const std::string& name,
                     const std::vector<std::uint8_t>& png_bytes) {
  // The PNG signature (8 bytes), the IHDR chunk's length and type (8), then its
  // width and height, big-endian.
  const auto read32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(png_bytes[at]) << 24 | static_cast<std::uint32_t>(png_bytes[at + 1]) << 16 |
           static_cast<std::uint32_t>(png_bytes[at + 2]) << 8 | static_cast<std::uint32_t>(png_bytes[at + 3]);
  };
  if (png_bytes.size() >= 24 && std::string_view(reinterpret_cast<const char*>(&png_bytes[12]), 4) == "IHDR") {
    const std::uint32_t width = read32(16), height = read32(20);
    if (width == height && width > 0) {
      const std::string size = std::to_string(width) + "x" + std::to_string(height);
      return data_folder + "/icons/hicolor/" + size + "/apps/" + name + ".png";
    }
  }
  return data_folder + "/icons/" + name + ".png";
}

void CreateDesktopShortcut(const std::string& target, const std::string& name, const std::string& working_folder,
                           const std::string& description) {
  if (name.empty()) return;
  const std::string desktop = DesktopFolder();
  const std::string data = UserDataFolder();
  std::string icon_path;
  if (const auto icon = ProcessResources().Find(ResourceType::Picture, kIconPicture)) {
    const std::vector<std::uint8_t> bytes(icon->begin(), icon->end());
    // The icon failing to be written only leaves the entry without one.
    const std::string path = IconPath(data, name, bytes);
    if (!data.empty() && CreateFolderTree(path.substr(0, path.rfind('/'))) &&
        WriteFileAtomically(path, bytes.data(), bytes.size(), FileAccess::Everyone, LinkAtPath::Follow)) {
      icon_path = path;
    }
    // Older launchers wrote the icon onto the desktop itself; only that very
    // picture is taken away, never a file of the player's that shares its name.
    const std::string old_icon = desktop + "/" + name + ".png";
    if (const auto old = ReadFileBytes(old_icon, bytes.size() + 1); old && *old == bytes) std::remove(old_icon.c_str());
  }
  const std::string text = DesktopEntryText(target, name, working_folder, description, icon_path);
  // These lie in the user's own folders, outside the installation: a link there is
  // the user's (a managed desktop, a synced menu folder) and is followed.
  // Executable, as desktops ask of entries that they start; a failure (no desktop
  // folder) is ignored: the menu entry below still finds the game.
  if (DirectoryExists(desktop))
    (void)WriteFileAtomically(desktop + "/" + name + ".desktop", text.data(), text.size(),
                              FileAccess::ProgramForEveryone, LinkAtPath::Follow);
  if (data.empty()) return;
  const std::string applications = data + "/applications";
  if (CreateFolderTree(applications))
    (void)WriteFileAtomically(applications + "/" + name + ".desktop", text.data(), text.size(), FileAccess::Everyone,
                              LinkAtPath::Follow);
}

}  // namespace platform
