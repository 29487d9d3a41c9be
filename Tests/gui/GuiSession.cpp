/*
 * Gives the window tests a virtual X display of their own and drives the programs on it through
 * command-line tools such as xdotool and xwininfo. Each child process starts through Spawn, which
 * points DISPLAY at that server. RunTool waits for its tool and returns the output, which the
 * display's queries parse as text. The display, the background tools and the launcher instead keep
 * their child's pid and end and reap it in their destructors, so a display has to outlive the
 * programs opened on it.
 */
#include "Tests/gui/GuiSession.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "Platform/Files.h"

extern char** environ;

namespace gui {
namespace {

// The test's environment with DISPLAY (and HOME, when given) replaced.
std::vector<std::string> EnvironmentWith(const std::string& display, const std::string& home) {
  std::vector<std::string> environment;
  // Inherited entries are dropped before the new ones are added, since with two of the same name a
  // program may see the old one. The compared prefix includes the equals sign, so a variable that
  // merely begins with DISPLAY is kept.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "DISPLAY=", 8) == 0) continue;
    if (!home.empty() && std::strncmp(*entry, "HOME=", 5) == 0) continue;
    environment.emplace_back(*entry);
  }
  environment.push_back("DISPLAY=" + display);
  // Without a home, as for the tools and the X server, the inherited HOME stays and no sanitizer
  // option is added.
  if (!home.empty()) {
    environment.push_back("HOME=" + home);
    // The launcher under LeakSanitizer: D-Bus, which SDL opens, keeps a buffer.
    environment.push_back("LSAN_OPTIONS=suppressions=" LSAN_SUPPRESSIONS_PATH);
  }
  return environment;
}

// The pointers lead into the strings themselves, so `texts` must outlive the result and stay
// unchanged. The closing null marks the end of the array for posix_spawnp.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Takes `argv` by value because the spawn call wants pointers to writable characters. The caller
// has to reap the returned pid and still owns `actions`, also when this throws.
pid_t Spawn(std::vector<std::string> argv, const std::string& display, posix_spawn_file_actions_t* actions,
            const std::string& home = "") {
  std::vector<std::string> environment = EnvironmentWith(display, home);
  auto arguments = Pointers(argv);
  auto variables = Pointers(environment);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0].c_str(), actions, nullptr, arguments.data(), variables.data()) != 0) {
    throw std::runtime_error("cannot start " + argv[0]);
  }
  return pid;
}

}  // namespace

// Tries the condition about every 100 ms and once more after the deadline, so it runs at least
// once even with a zero timeout. A slow condition can overrun the timeout, since it is not
// interrupted.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return condition();
}

ToolResult RunTool(const std::vector<std::string>& argv, const std::string& display) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  // The child writes into the pipe through its standard output and has no use for the reading end.
  // Its standard error is not redirected.
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  pid_t pid = -1;
  try {
    pid = Spawn(argv, display, &actions);
  } catch (...) {
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    throw;
  }
  posix_spawn_file_actions_destroy(&actions);
  // The parent's writing end has to go before the loop below: while it is open, read would wait
  // for ever instead of reporting the end. The output is read before waitpid because a child that
  // fills the pipe blocks until someone empties it.
  close(pipe_ends[1]);
  ToolResult result;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = read(pipe_ends[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, static_cast<std::size_t>(n));
  close(pipe_ends[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A tool that a signal ended has no exit code and counts as -1, so comparing with 0 covers both
  // kinds of failure.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Tries the numbers 140 to 199 in turn, so 140 gives the name ":140". A server that does not
// answer within ten seconds is given up for the next free number.
VirtualDisplay::VirtualDisplay(int width, int height) {
  for (int number = 140; number < 200; ++number) {
    // A display is free when neither its lock file nor its socket exists.
    if (std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock") ||
        std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) {
      continue;
    }
    name_ = ":" + std::to_string(number);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // -noreset keeps the server's state when its last client leaves, which happens often as each
    // tool connects and quits. -wr makes the root white, the colour the desktop tests take for the
    // desktop showing through.
    pid_ = Spawn({"Xvfb", name_, "-screen", "0", std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp", "-noreset", "-wr", "+extension", "Composite"}, name_, &actions);
    posix_spawn_file_actions_destroy(&actions);
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    // The socket is looked for first because it costs nothing; a successful xdpyinfo then shows
    // that the server really accepts clients.
    if (WaitUntil([&] { return std::filesystem::exists(socket) && RunTool({"xdpyinfo"}, name_).status == 0; },
                  std::chrono::seconds(10))) {
      return;
    }
    // The failed server is ended and reaped here, as the destructor does not run for a constructor
    // that throws.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  throw std::runtime_error("no virtual display could be started (is xvfb installed?)");
}

VirtualDisplay::~VirtualDisplay() {
  // kill with 0 or a negative pid would signal a whole group of processes.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

platform::TPngImage VirtualDisplay::Screenshot() const {
  // The display's number is part of the file name, gui_screen140.png for ":140", so that tests on
  // different displays do not overwrite each other's pictures.
  const std::string path = std::filesystem::temp_directory_path() / ("gui_screen" + name_.substr(1) + ".png");
  const ToolResult result = RunTool({"import", "-window", "root", "-depth", "8", "PNG32:" + path}, name_);
  if (result.status != 0) throw std::runtime_error("import failed");
  const auto bytes = platform::ReadFileBytes(path);
  // Removed before the result is checked, so that a failed read leaves no file behind.
  std::filesystem::remove(path);
  if (!bytes) throw std::runtime_error("no screenshot");
  platform::TPngImage image;
  image.LoadFromBytes(*bytes);
  return image;
}

void VirtualDisplay::SetXftDpi(int dpi) const {
  const auto file = std::filesystem::temp_directory_path() / ("xft-dpi" + name_.substr(1) + ".txt");
  {
    // The inner block closes the stream, so the text is in the file before xrdb reads it.
    std::ofstream out(file);
    out << "Xft.dpi:\t" << dpi << "\n";
  }
  const ToolResult result = RunTool({"xrdb", "-nocpp", "-merge", file.string()}, name_);
  std::filesystem::remove(file);
  if (result.status != 0) throw std::runtime_error("xrdb could not set Xft.dpi: " + result.out);
}

void VirtualDisplay::PressKeys(const std::vector<std::string>& keys) const {
  std::vector<std::string> argv{"xdotool", "key", "--delay", "60"};
  argv.insert(argv.end(), keys.begin(), keys.end());
  RunTool(argv, name_);
}

void VirtualDisplay::MoveTo(int x, int y) const {
  RunTool({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}, name_);
}

void VirtualDisplay::Click(int x, int y) const {
  MoveTo(x, y);
  RunTool({"xdotool", "click", "1"}, name_);
}

void VirtualDisplay::Drag(int x, int y, int dx, int dy) const {
  MoveTo(x, y);
  RunTool({"xdotool", "mousedown", "1"}, name_);
  constexpr int kSteps = 6;
  for (int step = 1; step <= kSteps; ++step) {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    // Multiplying before dividing makes the last step land exactly on the target: a `dx` of -50
    // gives -8, -16, -25, -33, -41 and -50.
    MoveTo(x + dx * step / kSteps, y + dy * step / kSteps);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  RunTool({"xdotool", "mouseup", "1"}, name_);
}

std::vector<std::string> VirtualDisplay::Windows(const std::string& name) const {
  // The anchors demand the whole title, but `name` is still read as a regular expression. Windows
  // that are not visible are left out.
  const ToolResult result = RunTool({"xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"}, name_);
  std::vector<std::string> ids;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) ids.push_back(line);
  }
  return ids;
}

namespace {

// The hexadecimal window ids ("0x40000a") in `text`, in order, as decimal.
std::vector<std::string> HexIds(const std::string& text) {
  std::vector<std::string> ids;
  for (std::size_t at = text.find("0x"); at != std::string::npos; at = text.find("0x", at + 2)) {
    // stoul accepts the "0x" and stops at the first character that is no hexadecimal digit, such
    // as a comma: "0x40000a," becomes "4194314". Decimal is how xdotool prints the ids these are
    // compared with.
    ids.push_back(std::to_string(std::stoul(text.substr(at), nullptr, 16)));
  }
  return ids;
}

}  // namespace

// Returns the ids from the bottom up, whichever of the two sources they come from.
std::vector<std::string> VirtualDisplay::StackingOrder() const {
  // A manager that ended may leave its list behind: it counts while one runs.
  const bool managed =
      RunTool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, name_).out.find("window id") != std::string::npos;
  const ToolResult list = RunTool({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"}, name_);
  if (managed && list.out.find("window id") != std::string::npos) return HexIds(list.out);
  // No window manager: the root's children, which xwininfo lists from the top down.
  const ToolResult tree = RunTool({"xwininfo", "-root", "-children"}, name_);
  std::vector<std::string> ids;
  std::istringstream lines(tree.out);
  for (std::string line; std::getline(lines, line);) {
    const auto at = line.find_first_not_of(' ');
    // Only indented lines that begin with an id are children; the heading lines, which name the
    // root and its parent, begin with words.
    if (at == std::string::npos || line.compare(at, 2, "0x") != 0 || at < 5) continue;
    ids.push_back(std::to_string(std::stoul(line.substr(at), nullptr, 16)));
  }
  return {ids.rbegin(), ids.rend()};
}

// A later place in the order is higher. A window missing from the order gives false, so false does
// not prove that `upper` lies below.
bool VirtualDisplay::Above(const std::string& upper, const std::string& lower) const {
  const std::vector<std::string> order = StackingOrder();
  const auto upper_at = std::find(order.begin(), order.end(), upper);
  const auto lower_at = std::find(order.begin(), order.end(), lower);
  return upper_at != order.end() && lower_at != order.end() && upper_at > lower_at;
}

std::string VirtualDisplay::FocusedWindow() const {
  const ToolResult result = RunTool({"xdotool", "getwindowfocus"}, name_);
  if (result.status != 0) return {};
  // Cuts the line end, so that the id compares equal to those from Windows.
  return result.out.substr(0, result.out.find('\n'));
}

std::pair<int, int> VirtualDisplay::Position(const std::string& window) const {
  // xwininfo's absolute corner: xdotool's geometry is relative to the frame a
  // window manager puts around the window.
  const ToolResult result = RunTool({"xwininfo", "-id", window}, name_);
  // Both stay -1 when xwininfo prints no such lines, as for a window that is gone.
  int x = -1, y = -1;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    const auto number = [&](const char* label, int& value) {
      const auto at = line.find(label);
      if (at != std::string::npos) value = std::stoi(line.substr(at + std::strlen(label)));
    };
    number("Absolute upper-left X:", x);
    number("Absolute upper-left Y:", y);
  }
  return {x, y};
}

bool VirtualDisplay::PressReturnIn(const std::string& name) const {
  // Message boxes carry no class, which xdotool's search skips: look in the tree.
  const ToolResult tree = RunTool({"xwininfo", "-root", "-tree"}, name_);
  std::istringstream lines(tree.out);
  for (std::string line; std::getline(lines, line);) {
    // There is no closing quote in the pattern, so a title that merely begins with `name` matches
    // too. The first match decides the result.
    if (line.find("\"" + name) == std::string::npos) continue;
    std::istringstream words(line);
    std::string window;
    words >> window;
    return RunTool({"xdotool", "key", "--window", window, "Return"}, name_).status == 0;
  }
  return false;
}

bool VirtualDisplay::PressReturnInBox(const std::string& title) const {
  const ToolResult tree = RunTool({"xwininfo", "-root", "-tree"}, name_);
  std::istringstream lines(tree.out);
  for (std::string line; std::getline(lines, line);) {
    // Here the title must match in full and the class must be empty, "()", so the key does not go
    // to a window of the same title that has a class.
    if (line.find("\"" + title + "\": ()") == std::string::npos) continue;
    std::istringstream words(line);
    std::string window;
    words >> window;
    return RunTool({"xdotool", "key", "--window", window, "Return"}, name_).status == 0;
  }
  return false;
}

// Returns once the program is started, not once it is ready; callers wait for its effect
// themselves.
BackgroundTool::BackgroundTool(const std::vector<std::string>& argv, const VirtualDisplay& display) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_ = Spawn(argv, display.Name(), &actions);
  posix_spawn_file_actions_destroy(&actions);
}

BackgroundTool::~BackgroundTool() {
  kill(pid_, SIGTERM);
  // Waits without a limit, so after destruction the program has really ended.
  waitpid(pid_, nullptr, 0);
}

namespace {

std::vector<std::string> Joined(const std::string& program, const std::vector<std::string>& options) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), options.begin(), options.end());
  return argv;
}

}  // namespace

LauncherProcess::LauncherProcess(const std::string& program, const std::string& folder,
                                 const VirtualDisplay& display, const std::vector<std::string>& options)
    : LauncherProcess(Joined(program, options), folder, display) {}

// `folder` must exist already: the error file is created in it, but the folder is not. Each start
// empties that file.
LauncherProcess::LauncherProcess(const std::vector<std::string>& argv, const std::string& folder,
                                 const VirtualDisplay& display)
    : error_file_(folder + "/launcher.stderr") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, error_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // The desktop entry and any other user file go to the installation folder.
  pid_ = Spawn(argv, display.Name(), &actions, folder);
  posix_spawn_file_actions_destroy(&actions);
}

LauncherProcess::~LauncherProcess() {
  if (pid_ <= 0) return;
  // The launcher gets no chance to close in order; tests that check its ending call WaitForExit
  // first.
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

// Gives the exit code, -1 when a signal ended the launcher, or nothing when it still runs at the
// timeout.
std::optional<int> LauncherProcess::WaitForExit(std::chrono::milliseconds timeout) {
  std::optional<int> status;
  WaitUntil(
      [&] {
        int raw = 0;
        // With WNOHANG the call returns 0 while the launcher runs, which keeps WaitUntil polling.
        if (waitpid(pid_, &raw, WNOHANG) != pid_) return false;
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        // The launcher is reaped now and the system may give its pid to another process, so the
        // destructor must not signal it.
        pid_ = -1;
        return true;
      },
      timeout);
  return status;
}

// Reads what the file holds at this moment, so it can also be called while the launcher runs.
std::string LauncherProcess::ErrorOutput() const {
  std::ifstream in(error_file_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace gui
