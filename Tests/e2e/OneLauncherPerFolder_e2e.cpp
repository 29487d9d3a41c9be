// One launcher per installation, with the built launcher: while one runs, a second
// one started in the same folder says so, ends with status 1 and touches nothing;
// a launcher killed with SIGKILL leaves no lock behind.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "Tests/e2e/RunProgram.h"
#include "Tests/support/ScopedEnvironment.h"
#include "Tests/support/TempFolder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using e2e::RunProgram;

// A server that accepts connections (the system completes them) and never answers,
// so that a launcher fetching its list stays busy, holding its lock.
class SilentServer {
 public:
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
  }
  ~SilentServer() {
    for (const int connection : connections_) ::close(connection);
    ::close(fd_);
  }
  // True once a client has connected (within ten seconds); the connection is kept
  // open and never answered.
  bool Connected() {
    pollfd waiting{fd_, POLLIN, 0};
    if (::poll(&waiting, 1, 10'000) != 1) return false;
    const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return false;
    connections_.push_back(connection);
    return true;
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::vector<int> connections_;
};

// Every entry below `root` with its kind, size and modification time.
std::map<std::string, std::string> Listing(const fs::path& root) {
  std::map<std::string, std::string> listing;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    const auto written = item.last_write_time().time_since_epoch().count();
    listing[fs::relative(item.path(), root).string()] =
        (item.is_regular_file() ? std::to_string(item.file_size()) : std::string("folder")) + " @" +
        std::to_string(written);
  }
  return listing;
}

class OneLauncherPerFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(install / "game");
    fs::copy_file(LAUNCHER_PATH, launcher);
    testing_support::WriteBytes(install / "game/data.dat", std::string(8, '\0'));
    const auto result = RunProgram({PACKSMITH_PATH, "settings", launcher.string(), "--news", "https://example.org/",
                                    "--server", server.BaseUrl(), "--shortcut", "Tarnholt", "--no-shortcut", "1",
                                    "--reserved", "0", "--game-exe", "game/tarnholt"});
    ASSERT_EQ(result.status, 0) << result.err;
  }
  void TearDown() override {
    for (const pid_t pid : started) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }

  // Starts `launcher --headless` in the background, its output thrown away.
  pid_t StartLauncher() {
    const pid_t pid = e2e::StartQuietly({launcher.string(), "--headless"});
    started.push_back(pid);
    return pid;
  }

  static bool StillRunning(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == 0; }

  SilentServer server;
  testing_support::TempFolder root;
  fs::path install = root.Path() / "install folder";
  fs::path launcher = install / "launcher";
  std::vector<pid_t> started;
};

TEST_F(OneLauncherPerFolder, ASecondLauncherSaysSoAndTouchesNothing) {
  // The first launcher asks for its list (it took the lock before that) and waits.
  const pid_t first = StartLauncher();
  ASSERT_TRUE(server.Connected());
  const auto before = Listing(install);

  // Without a window and with one: the windowed launcher's box comes before its
  // window (and its window's libraries); with no display to show it on, its line
  // on standard error is all there is.
  testing_support::ScopedEnvironment environment;
  environment.Unset("DISPLAY");
  environment.Unset("WAYLAND_DISPLAY");
  for (const std::vector<std::string>& options : {std::vector<std::string>{"--headless"}, std::vector<std::string>{}}) {
    std::vector<std::string> argv = {launcher.string()};
    argv.insert(argv.end(), options.begin(), options.end());
    SCOPED_TRACE(options.empty() ? "window" : "headless");
    const auto second = RunProgram(argv);
    EXPECT_EQ(second.status, 1) << second.err;
    EXPECT_NE(second.err.find("already running"), std::string::npos) << second.err;
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(Listing(install), before);
    EXPECT_TRUE(StillRunning(first));
  }
}

TEST_F(OneLauncherPerFolder, ALauncherKilledOutrightLeavesNoLockBehind) {
  const pid_t first = StartLauncher();
  ASSERT_TRUE(server.Connected());
  ::kill(first, SIGKILL);
  ::waitpid(first, nullptr, 0);

  // The next one gets past the lock to its list request.
  const pid_t next = StartLauncher();
  EXPECT_TRUE(server.Connected()) << "the next launcher did not get past the lock";
  EXPECT_TRUE(StillRunning(next));
}

}  // namespace
