#pragma once
// The user's own folders that the desktop's conventions name, where the launcher
// keeps what belongs to the player rather than to the installation: its run log,
// the applications-menu entry and the icon.

#include <string>

namespace platform {

// The folder for state kept between runs, such as logs: $XDG_STATE_HOME when it is
// an absolute path, else $HOME/.local/state. Empty when neither is known. No final
// "/". Any thread (reads the environment).
std::string UserStateFolder();

// The folder for the user's data files, below which desktops look for menu entries
// ("applications/") and icons ("icons/"): $XDG_DATA_HOME when it is an absolute
// path, else $HOME/.local/share. Empty when neither is known. No final "/". Any
// thread (reads the environment).
std::string UserDataFolder();

}  // namespace platform
