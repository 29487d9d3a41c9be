#pragma once
// The desktop shortcut: a desktop entry file (freedesktop.org "Desktop Entry")
// in the user's desktop folder, with the launcher's icon written beside it.

#include <string>
#include <string_view>

// Writes or replaces "<desktop folder>/<name>.desktop" that starts `target` in
// `working_folder`, with `description` as its comment, and the icon picture from
// the launcher's resources as "<name>.png" beside it. An empty `name` writes
// nothing. The desktop folder is `xdg-user-dir DESKTOP` when that answers, else
// $HOME/Desktop. Write failures are ignored (the shortcut is a convenience). Main
// thread; does not throw.
void CreateDesktopIcon(const std::string& target, const std::string& name, const std::string& working_folder,
                       const std::string& description);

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
