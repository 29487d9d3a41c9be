#pragma once
// The pieces of the Linux desktop shortcut (Platform/DesktopShortcut.h): the desktop
// entry's text and the desktop folder. Named here for the tests.
//
// The entry "<name>.desktop" goes into the desktop folder when there is one, and
// into the applications menu ("<data folder>/applications/", created when
// missing), so that the game is found without a desktop folder too. The icon
// picture from the launcher's resources goes to the user's icon folder (IconPath),
// never onto the desktop; an icon that an older launcher left on the desktop
// ("<name>.png" with the same bytes) is removed. The desktop folder is
// `xdg-user-dir DESKTOP` when that answers, else $HOME/Desktop; the data folder is
// platform::UserDataFolder().

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The desktop entry's text. `icon_path` empty: no Icon line. Pure; any thread.
std::string DesktopEntryText(std::string_view target, std::string_view name, std::string_view working_folder,
                             std::string_view description, std::string_view icon_path);

// One argument of an Exec line: quoted when it holds a reserved character, with
// '"', '`', '$' and '\' escaped inside the quotes, and '%' doubled.
std::string QuoteExecArgument(std::string_view argument);
// A value of type string: '\', newline, tab and carriage return escaped.
std::string EscapeDesktopString(std::string_view value);

// The user's desktop folder, without a final "/".
std::string DesktopFolder();

// Where the icon of the entry `name` goes below `data_folder`, for a PNG of
// `png_bytes`: "icons/hicolor/<w>x<h>/apps/<name>.png" for a square picture (the
// icon theme's place for its size), else "icons/<name>.png". Pure; any thread.
std::string IconPath(const std::string& data_folder, const std::string& name,
                     const std::vector<std::uint8_t>& png_bytes);

}  // namespace platform
