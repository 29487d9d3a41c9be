/*
 * Runs the repository's PHP router under PHP's built-in web server as a child process. The
 * constructor makes up to three starts, each on a newly chosen port, and a start succeeds once the
 * port accepts connections. pid_ is -1 whenever there is no child to stop or reap, which the
 * destructor relies on.
 */
#include "Tests/support/ReferenceServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Tests/support/HttpTestServer.h"

extern char** environ;

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// True when the child has ended (it is then reaped).
bool HasEnded(pid_t pid) {
  // Gives true only once per child: after reaping, waitpid no longer knows the id. A caller must
  // therefore drop the id when this returns true.
  int status = 0;
  return ::waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace

ReferenceServer::ReferenceServer(const std::filesystem::path& served_folder) {
  // A port that was free a moment ago may be taken before PHP binds it: try again
  // on another one.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // A false result leads to another try; a php that cannot be spawned throws from Start at once.
    if (Start(served_folder)) return;
  }
  throw std::runtime_error("the reference server did not start; PHP wrote:\n" + Log());
}

ReferenceServer::~ReferenceServer() { Stop(); }

std::string ReferenceServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

std::string ReferenceServer::Log() const {
  const auto bytes = ReadBytes(log_folder_ / "php.log");
  return std::string(bytes.begin(), bytes.end());
}

bool ReferenceServer::Start(const std::filesystem::path& served_folder) {
  port_ = HttpTestServer::UnusedPort();
  const std::string log_path = log_folder_ / "php.log";
  const std::vector<std::string> argv = {"php", "-S", "127.0.0.1:" + std::to_string(port_),
                                         "-t", served_folder.string(),
                                         std::string(TARNHOLT_SOURCE_DIR) + "/Server/router.php"};
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Appending keeps the output of earlier attempts, so the final exception shows them all.
  posix_spawn_file_actions_addopen(&actions, 1, log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // Looks php up on PATH. Without spawn attributes the child stays in the test's process group, so
  // Stop signals this one process.
  const int error = ::posix_spawnp(&pid_, "php", &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start php (is php-cli installed?)");
  }

  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    if (HttpTestServer::AcceptsConnections(port_)) return true;
    if (HasEnded(pid_)) {
      pid_ = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Still running but not accepting after ten seconds: end it, so the next attempt does not leave
  // it behind.
  Stop();
  return false;
}

void ReferenceServer::Stop() {
  // kill with -1 would signal every process the user may signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!HasEnded(pid_)) {
    if (Clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
}

}  // namespace testing_support
