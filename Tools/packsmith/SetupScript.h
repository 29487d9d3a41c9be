#pragma once
// The NSIS script behind packsmith setup: a per-user setup.exe for a branded
// Windows launcher. Everything it shows and registers comes from the launcher's
// own resources (SetupFacts, read by packsmith setup); this file only writes the
// script. Pure; any thread.
//
// The setup installs without administrator rights into
// %LOCALAPPDATA%\Programs\<game> (the player may choose another folder), makes the
// Start menu entry and, unless the player unticks it, the desktop shortcut, and
// registers its uninstaller in the current user's Apps list. A second setup over
// an installation replaces the launcher in place. The uninstaller removes the
// launcher's own files, the shortcuts and the registration; the game's files only
// when the player ticks them (silently: /REMOVEGAME), and then only when setup
// made the installation folder itself (a folder the player already had is never
// emptied: it may hold anything).

#include <string>
#include <vector>

namespace packsmith {

struct SetupFacts {
  std::string product;       // the game's name: Apps list, folder, window titles
  std::string publisher;     // may be empty
  std::string version;       // may be empty
  std::string website;       // may be empty
  std::string launcherName;  // the launcher's file name in the installation
  std::string shortcutName;  // the Start menu entry's and desktop shortcut's name
  std::string gameExe;       // the game's program, relative to the installation ("\" or "/")
  std::string launcherFile;  // the launcher to pack, on this machine
  std::string iconFile;      // the setup's and uninstaller's icon (.ico), on this machine
  std::string outputFile;    // setup.exe to write, on this machine
};

// `text` as an NSIS string in double quotes, read back exactly as given: "$" is
// written "$$", a "{" after a "$" as "${U+7B}" (so no "${...}" is taken for a
// define), '"' as "$\"". Throws platform::Exception for control characters.
std::string NsisString(const std::string& text);

// The name of a folder or a shortcut made from `name`: the characters Windows
// refuses in file names become "_", trailing dots and spaces go; "Game" when
// nothing is left.
std::string WindowsFileName(const std::string& name);

// The launcher's own files, relative to the installation folder with "\"
// between folders: the launcher, what its self-update leaves beside it, its lock,
// and what it keeps beside the game's program.
std::vector<std::string> LauncherOwnFiles(const std::string& launcher_name, const std::string& game_exe);

// The whole script (UTF-8, for makensis -INPUTCHARSET UTF8).
std::string SetupScript(const SetupFacts& facts);

}  // namespace packsmith
