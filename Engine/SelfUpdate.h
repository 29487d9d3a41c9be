#pragma once
// Replacing the launcher with the one the list names. When the list's `self` entry
// differs from the running executable, the new launcher is downloaded beside it,
// the platform's update script (Platform/UpdateScript.h) is written and started,
// and the application is asked to end; the script waits for the launcher to end,
// puts the new one in its place and starts it with the same options. A new
// launcher fetched and verified before is not fetched again; when the script could
// not put it in place, the next start says why, once, and updates the game.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Download/CurlHandle.h"
#include "Core/FileUtils.h"

class DownloadStream;
class ProgressReporter;

enum class SelfUpdateResult {
  Current = 0,   // the running launcher is the listed one; nothing was requested
  Replaced = 1,  // the new launcher is downloaded and the script started
  Failed = -1,   // the download failed or was refused, and the player was told
};

// The launcher's own download URL: the server address and the path (with "/"
// separators) and ".bz2", percent-encoded whole, "/" as "%2F". Any thread.
std::string LauncherUrl(std::string_view server_address, std::string_view listed_path);

// The URL the listed launcher is fetched from: the server address and its object
// address when the list gives one, else LauncherUrl of its path. Any thread.
std::string LauncherEntryUrl(std::string_view server_address, const File& launcher_entry);

class SelfUpdate {
 public:
  SelfUpdate(const DownloadSettings& settings, ProgressReporter& progress, DownloadStream& stream,
             CURL* run_handle)
      : settings_(settings), progress_(progress), stream_(stream), runHandle_(run_handle) {}

  // Compares the running executable with `launcher_entry` and replaces it when they
  // differ. Throws platform::Exception when the update script cannot be written or
  // started.
  // Run's thread.
  SelfUpdateResult Run(const File& launcher_entry);

 private:
  // Fetches the listed launcher; true when it arrived whole and verified, else
  // false after the player was told.
  bool Download(const File& launcher_entry);
  // The update script's note of a failed swap, as one line of text, removed from
  // the folder; nothing when there is none.
  static std::optional<std::string> TakeFailureNote(const std::string& note_path);
  SelfUpdateResult Fail(const std::string& box_text);
  void StartScript(const File& entry);

  const DownloadSettings& settings_;
  ProgressReporter& progress_;
  DownloadStream& stream_;
  CURL* runHandle_;
};
