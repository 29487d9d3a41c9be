#pragma once
// The launcher configuration: the maker's settings carried inside the launcher's
// own executable (resource RCDATA 64832, format in SettingsFormat.h) plus the
// stored time read from data.dat beside the game's executable.
//
// The process-wide configuration is filled once at start-up, on the main thread,
// before any other window or thread exists; afterwards its texts and flags are only
// read. Only the update run writes storedTime (through its address), while the main
// thread does not read it.

#include <cstdint>
#include <string>

#include "Core/SettingsFormat.h"

struct Settings {
  std::string newsUrl;        // the page the news browser opens
  std::string serverAddress;  // base address of the update server, ends with "/"
  std::string shortcutName;   // desktop shortcut's base name; empty: no shortcut
  std::string gameExe;        // game executable relative to the launcher's folder
  bool noShortcut = false;    // true: the desktop shortcut is never written
  bool reservedFlag = false;  // handed to the first update run; nothing depends on it
  double storedTime = 0.0;    // newest timestamp fetched by the last successful run

  Settings() = default;

  // Reads the process's RCDATA `resource_id` with `stored_time` as storedTime.
  // When the resource is missing, or a field runs past its end (a damaged
  // resource), shows the box "No settings. Please use Packsmith.exe" (caption
  // "Error", error icon) and, after it is closed, throws platform::Exception:
  // "No resource!" for a missing one, a text naming the overrun field for a damaged
  // one. Never reads beyond the resource. Main thread.
  Settings(std::uint16_t resource_id, double stored_time);
};

// A flag field's value: false exactly when the text is the one character "0".
bool SettingsFlagValue(std::string_view text);

// The process-wide launcher configuration. Empty texts, false flags and stored
// time 0.0 until LoadLauncherSettings fills it.
Settings& LauncherSettings();

// Builds a Settings from resource 64832 with stored time 0.0 and copies it into
// LauncherSettings(); then, when data.dat exists beside the game's executable
// (PathBesideGame), takes its first 8 bytes (fewer: the missing high bytes are
// zero) as the little-endian double storedTime. Returns true on success, false
// when the settings could not be read (after their box) or when data.dat exists
// but cannot be opened or read (no box). Never throws platform::Exception. Main
// thread, once at start-up.
bool LoadLauncherSettings();
