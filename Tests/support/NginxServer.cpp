/*
 * Runs a private nginx in front of a private php-fpm, both configured from the fenced blocks of
 * Server/README.md. The constructor starts php-fpm first, because nginx's site passes requests to
 * its socket, and then tries nginx until a request to download.php is answered through both.
 * Configuration, socket and logs lie under the object's temporary folder, which the start steps
 * fill and Logs() and Configuration() read. Process ids are -1 while nothing runs, and stopping
 * relies on that to be repeatable.
 */
#include "Tests/support/NginxServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Tests/support/HttpTestServer.h"

extern char** environ;

namespace testing_support {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A file that cannot be opened gives an empty string, not an exception, so Logs() can be called
// before a server has written its log.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The full path of `name` in a folder of PATH or in /usr/sbin (where Debian puts
// nginx and php-fpm, often not on a user's PATH); empty when none holds it.
std::string FindProgram(const std::string& name) {
  // The fixed folders come after PATH, so a program found on PATH wins.
  std::string folders = std::getenv("PATH") ? std::getenv("PATH") : "";
  folders += ":/usr/sbin:/sbin";
  std::stringstream list(folders);
  for (std::string folder; std::getline(list, folder, ':');) {
    // A shell would take an empty PATH element as the current folder; here it is skipped.
    if (folder.empty()) continue;
    const fs::path candidate = fs::path(folder) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

// Replaces the one occurrence of `from` in `text` by `to`; throws when `from` is
// not there exactly once (the README's example changed and this helper must follow).
void ReplaceOnce(std::string& text, const std::string& from, const std::string& to) {
  // The second search starts one character after the first match, so any repeat is found. Without
  // this check an edited README would leave its own port or path in the configuration unnoticed.
  const std::size_t at = text.find(from);
  if (at == std::string::npos || text.find(from, at + 1) != std::string::npos)
    throw std::runtime_error("Server/README.md's nginx block should hold \"" + from + "\" once");
  text.replace(at, from.size(), to);
}

// Starts `argv` as the leader of a new process group, standard output and error
// appended to `log`. Returns its process id.
pid_t StartGroup(const std::vector<std::string>& argv, const fs::path& log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // Standard error becomes a duplicate of standard output, so both append to the log through one
  // open file.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group whose id is the child's own process id. That lets StopGroup reach
  // the workers too with kill(-pid).
  posix_spawnattr_setpgroup(&attributes, 0);
  std::vector<char*> args;
  // posix_spawn wants char* but does not write to the strings. The pointers are borrowed from
  // `argv`, which outlives the call.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn, unlike posix_spawnp, does not search PATH, so argv[0] must be the full path
  // FindProgram returned. The child inherits the environment the test has at this moment.
  const int error = ::posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number as its result, so errno is not consulted.
  if (error != 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

// Ends the process group led by `leader`: SIGTERM, then SIGKILL to whatever is
// left of it after five seconds. The leader is reaped.
void StopGroup(pid_t leader) {
  // -1 stands for "not running". Passing it on would negate to 1 and signal process 1, and 0 would
  // signal the test's own group.
  if (leader <= 0) return;
  ::kill(-leader, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  bool reaped = false;
  while (Clock::now() < deadline) {
    int status = 0;
    // An ended leader stays in its group as a zombie until it is reaped, so the group can only be
    // seen as empty after this. `reaped` keeps waitpid from being called again for an id that is
    // already gone.
    if (!reaped && ::waitpid(leader, &status, WNOHANG) == leader) reaped = true;
    // Signal 0 sends nothing and only asks whether the group exists; ESRCH means that no member is
    // left, workers included.
    if (reaped && ::kill(-leader, 0) != 0 && errno == ESRCH) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(-leader, SIGKILL);
  int status = 0;
  // SIGKILL cannot be ignored, so this blocking wait is for an end already under way.
  if (!reaped) ::waitpid(leader, &status, 0);
}

}  // namespace

std::string NginxServer::ReadmeBlock(const std::string& kind) {
  const std::string readme = ReadText(fs::path(TARNHOLT_SOURCE_DIR) / "Server/README.md");
  const std::string fence = "```" + kind + "\n";
  const std::size_t start = readme.find(fence);
  if (start == std::string::npos) throw std::runtime_error("Server/README.md has no " + kind + " block");
  const std::size_t body = start + fence.size();
  // The search starts at the newline that ends the opening fence, so an empty block is found as
  // well. With the "ini" fence (7 characters) at 100, body is 107; a closing fence right after it
  // gives end 106 and a length of 0. Otherwise the block keeps its last newline.
  const std::size_t end = readme.find("\n```", body - 1);
  return readme.substr(body, end + 1 - body);
}

NginxServer::NginxServer(const fs::path& served_folder) {
  // A destructor does not run for an object whose constructor throws, so the servers already
  // started must be stopped here.
  try {
    StartFpm();
    // A port that was free a moment ago may be taken before nginx binds it.
    for (int attempt = 0;; ++attempt) {
      try {
        StartNginx(served_folder);
        break;
      } catch (const std::runtime_error&) {
        // Does nothing when StartNginx already reaped an nginx that ended by itself. After a
        // timeout it is still running and is stopped here, before the next attempt.
        StopGroup(nginx_);
        nginx_ = -1;
        // Attempts 0, 1 and 2 make three tries; the last failure goes on to the outer handler,
        // which also stops php-fpm.
        if (attempt == 2) throw;
      }
    }
  } catch (...) {
    StopAll();
    throw;
  }
}

NginxServer::~NginxServer() { StopAll(); }

std::string NginxServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

std::string NginxServer::Logs() const {
  return "nginx:\n" + ReadText(folder_.Path() / "nginx/error.log") + "\nphp-fpm:\n" +
         ReadText(folder_.Path() / "fpm/error.log") + ReadText(folder_.Path() / "fpm/output.log");
}

std::string NginxServer::Configuration() const { return ReadText(folder_.Path() / "nginx/nginx.conf"); }

void NginxServer::StartFpm() {
  const std::string program = FindProgram("php-fpm8.2");
  if (program.empty()) throw std::runtime_error("php-fpm8.2 is needed: run scripts/setup.sh");
  const fs::path fpm = folder_.Path() / "fpm";
  fs::create_directories(fpm);
  std::string pool;
  std::stringstream lines(ReadmeBlock("ini"));
  for (std::string line; std::getline(lines, line);) {
    // Drops blank lines and lines whose first visible character is ';', the ini comment sign.
    if (line.find_first_not_of(" \t") != std::string::npos && line[line.find_first_not_of(" \t")] != ';')
      pool += line + "\n";
  }
  if (pool.find("pm.max_children") == std::string::npos)
    throw std::runtime_error("Server/README.md's ini block sets no pool");
  const bool as_root = ::geteuid() == 0;
  // With daemonize = no php-fpm stays the process that was spawned, so its id can be waited for
  // and leads the group. The README's settings are put after the generated [tarnholt] lines.
  WriteText(fpm / "php-fpm.conf", "[global]\npid = " + (fpm / "php-fpm.pid").string() +
                                      "\nerror_log = " + (fpm / "error.log").string() +
                                      "\ndaemonize = no\n\n[tarnholt]\nlisten = " + (fpm / "php-fpm.sock").string() +
                                      "\n" + (as_root ? "user = root\ngroup = root\n" : "") + pool);
  std::vector<std::string> argv = {program, "--nodaemonize", "--fpm-config", (fpm / "php-fpm.conf").string()};
  // php-fpm refuses a pool that runs as root unless this option is given. It goes in after the
  // program name, which must stay argv[0].
  if (as_root) argv.insert(argv.begin() + 1, "--allow-to-run-as-root");
  fpm_ = StartGroup(argv, fpm / "output.log");
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  // The socket file's appearance is taken as the sign that php-fpm is listening.
  while (!fs::exists(fpm / "php-fpm.sock")) {
    int status = 0;
    if (::waitpid(fpm_, &status, WNOHANG) == fpm_) {
      // waitpid has reaped the process, so the id is forgotten; the system may give it to another
      // process, which StopAll must not signal.
      fpm_ = -1;
      throw std::runtime_error("php-fpm ended at its start:\n" + Logs());
    }
    // fpm_ stays set here, so that the constructor's handler stops the process.
    if (Clock::now() > deadline) throw std::runtime_error("php-fpm did not start:\n" + Logs());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void NginxServer::StartNginx(const fs::path& served_folder) {
  const std::string program = FindProgram("nginx");
  if (program.empty()) throw std::runtime_error("nginx is needed: run scripts/setup.sh");
  const fs::path conf = folder_.Path() / "nginx";
  fs::create_directories(conf);
  // nginx resolves a relative include against the folder of its configuration file, so a copy is
  // put beside nginx.conf. Overwriting lets a second attempt pass over the first one's copy.
  fs::copy_file("/etc/nginx/fastcgi_params", conf / "fastcgi_params", fs::copy_options::overwrite_existing);
  // Chosen anew on each attempt, as the last port may have been taken.
  port_ = HttpTestServer::UnusedPort();
  std::string site = ReadmeBlock("nginx");
  ReplaceOnce(site, "listen 8080;", "listen 127.0.0.1:" + std::to_string(port_) + ";");
  ReplaceOnce(site, "root /srv/tarnholt/served;", "root " + served_folder.string() + ";");
  ReplaceOnce(site, "/opt/tarnholt/Server/download.php", std::string(TARNHOLT_SOURCE_DIR) + "/Server/download.php");
  ReplaceOnce(site, "/opt/tarnholt/Server/nginx-cache.conf", std::string(TARNHOLT_SOURCE_DIR) + "/Server/nginx-cache.conf");
  ReplaceOnce(site, "unix:/run/php/php8.2-fpm.sock", "unix:" + (folder_.Path() / "fpm/php-fpm.sock").string());
  // The main context's numbers the README gives for nginx.conf.
  const std::string readme = ReadText(fs::path(TARNHOLT_SOURCE_DIR) / "Server/README.md");
  // The matches point into `readme`, which must stay alive and unchanged until the numbers are
  // written below. Group 1 holds the digits alone.
  std::smatch connections, files;
  if (!std::regex_search(readme, connections, std::regex("worker_connections (\\d+);")) ||
      !std::regex_search(readme, files, std::regex("worker_rlimit_nofile (\\d+);")))
    throw std::runtime_error("Server/README.md names no worker_connections and worker_rlimit_nofile");
  const std::string c = conf.string();
  // Debian's nginx.conf with every path in this folder; as root nginx would hand
  // its workers to "nobody", who may not read the test's folders.
  WriteText(conf / "nginx.conf",
            std::string(::geteuid() == 0 ? "user root root;\n" : "") + "worker_processes 2;\nworker_rlimit_nofile " + files[1].str() +
                ";\npid " + c + "/nginx.pid;\nerror_log " + c + "/error.log;\nevents {\n    worker_connections " +
                connections[1].str() + ";\n}\nhttp {\n" +
                "    sendfile on;\n    tcp_nopush on;\n    types_hash_max_size 2048;\n"
                "    include /etc/nginx/mime.types;\n    default_type application/octet-stream;\n"
                "    access_log " + c + "/access.log;\n    client_body_temp_path " + c + "/body;\n"
                "    fastcgi_temp_path " + c + "/fastcgi;\n    proxy_temp_path " + c + "/proxy;\n"
                "    scgi_temp_path " + c + "/scgi;\n    uwsgi_temp_path " + c + "/uwsgi;\n\n" + site + "}\n");
  // "-e" names the error log used before the configuration is read, and "daemon off;" keeps nginx
  // the spawned process, so that nginx_ remains the group's leader.
  nginx_ = StartGroup({program, "-e", c + "/error.log", "-p", c + "/", "-c", c + "/nginx.conf", "-g", "daemon off;"},
                      conf / "output.log");
  httplib::Client client("127.0.0.1", port_);
  client.set_connection_timeout(1);
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    // download.php answers through nginx and php-fpm: 400, the request names no files.
    const auto reply = client.Post("/download.php", "", "application/x-www-form-urlencoded");
    // No reply, or another status such as a gateway error while php-fpm cannot be reached, means
    // trying again until the deadline.
    if (reply && reply->status == 400) return;
    int status = 0;
    if (::waitpid(nginx_, &status, WNOHANG) == nginx_) {
      nginx_ = -1;
      throw std::runtime_error("nginx ended at its start:\n" + Logs());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  throw std::runtime_error("download.php does not answer through nginx and php-fpm:\n" + Logs());
}

void NginxServer::StopAll() {
  // nginx goes first, so it is not left passing requests to a php-fpm that has ended. Resetting
  // the ids makes a second call harmless.
  StopGroup(nginx_);
  nginx_ = -1;
  StopGroup(fpm_);
  fpm_ = -1;
}

}  // namespace testing_support
