#pragma once
// The pieces of the Linux desktop shortcut (Platform/DesktopShortcut.h): the desktop
// entry's text and the desktop folder. Named here for the tests.
//
// The entry is "<desktop folder>/<name>.desktop", with the icon picture from the
// launcher's resources as "<name>.png" beside it. The desktop folder is
// `xdg-user-dir DESKTOP` when that answers, else $HOME/Desktop.

#include <string>
#include <string_view>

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

}  // namespace platform
