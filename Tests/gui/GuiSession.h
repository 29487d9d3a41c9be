#pragma once
// What the GUI tests need around the windowed launcher: a virtual X display of
// their own (Xvfb on a free display number), the launcher started on it without
// a shell, screenshots read back as images, and the pointer driven with xdotool.
// Test helpers; main thread.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Framework/Graphics/PngImage.h"

namespace gui {

// Output and exit status of a helper program (xdotool, import, ...).
struct ToolResult {
  int status = -1;
  std::string out{};
};
// Runs `argv` with DISPLAY set to `display`, waits for it. Throws std::runtime_error
// when it cannot be started.
ToolResult RunTool(const std::vector<std::string>& argv, const std::string& display);

// An Xvfb server on the first free display from :140, 1400 x 900 x 24 (or the
// size given), with a white root window (so that any black a window shows stands
// out), ended with the object. It never resets between clients, so the launcher
// can connect at any moment.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(int width = 1400, int height = 900);
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  const std::string& Name() const { return name_; }  // ":141"

  // The whole screen as an image.
  platform::TPngImage Screenshot() const;
  // Pointer actions through XTEST (as a player's mouse).
  void MoveTo(int x, int y) const;
  void Click(int x, int y) const;
  // Presses at (x, y), moves to (x + dx, y + dy) in steps and releases there.
  void Drag(int x, int y, int dx, int dy) const;
  // Ids of the top-level windows named `name`.
  std::vector<std::string> Windows(const std::string& name) const;
  // Screen position of a window.
  std::pair<int, int> Position(const std::string& window) const;
  // The top-level windows from the bottom of the stack to its top (decimal ids,
  // as Windows gives them): the window manager's _NET_CLIENT_LIST_STACKING where
  // one runs, else the root's children.
  std::vector<std::string> StackingOrder() const;
  // Whether `upper` lies above `lower` in the stacking order (false when either
  // is not in it).
  bool Above(const std::string& upper, const std::string& lower) const;
  // The window that has the keyboard focus (decimal id; empty when none does).
  std::string FocusedWindow() const;
  // Sets the X resource database's text resolution (Xft.dpi), which desktops set
  // from their scale; programs started afterwards read it.
  void SetXftDpi(int dpi) const;
  // Presses `keys` one after another (xdotool key names: "Tab", "shift+Tab",
  // "Return", "space", "Escape") into the window that has the keyboard focus.
  void PressKeys(const std::vector<std::string>& keys) const;
  // Presses Return in the window named `name` (a message box).
  bool PressReturnIn(const std::string& name) const;
  // Presses Return in a message box titled exactly `title` (a window of that name
  // without a class, which the launcher's own windows have); false when none shows.
  bool PressReturnInBox(const std::string& title) const;

 private:
  std::string name_;
  pid_t pid_ = -1;
};

// The windowed launcher as a child process in its installation folder.
class LauncherProcess {
 public:
  LauncherProcess(const std::string& program, const std::string& folder, const VirtualDisplay& display,
                  const std::vector<std::string>& options = {});
  // The same with a whole command line (for example {"wine", "launcher.exe"}).
  LauncherProcess(const std::vector<std::string>& argv, const std::string& folder, const VirtualDisplay& display);
  // Kills the launcher if it still runs.
  ~LauncherProcess();
  LauncherProcess(const LauncherProcess&) = delete;
  LauncherProcess& operator=(const LauncherProcess&) = delete;

  // Waits for the exit status; empty when it still runs after `timeout`.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
  // What the launcher wrote on standard error (message boxes are echoed there).
  std::string ErrorOutput() const;

 private:
  pid_t pid_ = -1;
  std::string error_file_;
};

// A helper program running on the display while the object lives (for example a
// compositing manager).
class BackgroundTool {
 public:
  BackgroundTool(const std::vector<std::string>& argv, const VirtualDisplay& display);
  ~BackgroundTool();
  BackgroundTool(const BackgroundTool&) = delete;
  BackgroundTool& operator=(const BackgroundTool&) = delete;

 private:
  pid_t pid_ = -1;
};

// Polls `condition` every 100 ms until it holds or `timeout` passes.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

}  // namespace gui
