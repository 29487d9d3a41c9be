/*
 * Sets up what an update run needs from the window: controls in their state before a run, the
 * message table, and settings that point at both. A test builds the window, passes the result of
 * Settings to a run and reads the controls afterwards.
 */
#include "Tests/support/UpdateRunWindow.h"

namespace testing_support {

// The position is the message number: a failed stage shows entry 3. Entries 6 and 7 hold the same
// text but both must stay, or later numbers shift; the two adjacent literals of the file-in-use
// text join into entry 13.
std::vector<std::string> EnglishMessages() {
  return {
      "Inter|Inter Medium",
      "Checking files, please wait...",
      "Checking ",
      "Could not update files",
      "Downloading ",
      "Extracting ",
      "Files are up to date, You may start the game",
      "Files are up to date, You may start the game",
      "Downloading updates list",
      "Update Failed",
      "Loading...",
      "File Progress",
      "Total Progress",
      "FILE IN USE!\n\nYour game is running or file is being used by a different application. Please close the "
      "game first and try again!",
      "Path is case-sensitive - try to correct it.",
      "Game account",
      "Password",
      "Follow our networks",
      "Password recovery",
      "Enter login and password to create a new account or sign in with an existing account",
      "All files have been downloaded",
  };
}

UpdateRunWindow::UpdateRunWindow() : messages(EnglishMessages()) {
  status.SetTag(1);
  status.SetCaption("Loading...");
  startButton.SetEnabled(false);
  fullCheckButton.SetEnabled(false);
}

// The result points into this object, so the window must outlive the run that uses it. Fields not
// named here keep their defaults until the caller sets them.
DownloadSettings UpdateRunWindow::Settings(std::string server_address, std::string game_exe, bool full_check) {
  return DownloadSettings{.serverAddress = std::move(server_address),
                          .gameExe = std::move(game_exe),
                          .fullCheck = full_check,
                          .statusLabel = &status,
                          .percentLabel = &percent,
                          .sizeLabel = &size,
                          .speedLabel = &speed,
                          .fileBar = &fileBar,
                          .totalBar = &totalBar,
                          .startButton = &startButton,
                          .fullCheckButton = &fullCheckButton,
                          .messages = &messages};
}

}  // namespace testing_support
