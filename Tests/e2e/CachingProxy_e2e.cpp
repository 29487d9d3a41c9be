// A content network in front of the origin, as players behind one would meet it:
// Varnish (the caching proxy many content networks are built on) in front of nginx
// serving publish's output with the cache rules of Server/nginx-cache.conf, batches
// passed through both to the reference server's download.php. Releases published
// in a row reach every launcher right on the first try, and the origin sends each
// object once.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "Tests/e2e/RunProgram.h"
#include "Tests/support/Bzip2Data.h"
#include "Tests/support/HttpTestServer.h"
#include "Tests/support/ReferenceServer.h"
#include "Tests/support/ScopedEnvironment.h"
#include "Tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using e2e::RunProgram;
using testing_support::WriteBytes;

std::string ReadText(const fs::path& path) {
  std::ifstream input(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>());
}

// Deterministic bytes that bzip2 cannot shrink: their copies pass 9 MiB and are
// fetched alone, by GET.
std::string NoisyBytes(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  std::uint64_t state = 0x9E3779B97F4A7C15ull * (seed + 1);
  for (char& c : bytes) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    c = static_cast<char>((state * 0x2545F4914F6CDD1Dull) >> 56);
  }
  return bytes;
}

std::string Program(const char* name) {
  std::string found = e2e::ProgramOnPath(name);
  if (found.empty() && fs::exists(std::string("/usr/sbin/") + name)) found = std::string("/usr/sbin/") + name;
  return found;
}

// A server the test starts as its own process on 127.0.0.1:`port`, stopped by its
// process id (SIGTERM, then SIGKILL after 10 s) and reaped when the object goes.
class ServerProcess {
 public:
  ServerProcess(const std::vector<std::string>& argv, int port) : pid_(e2e::StartQuietly(argv)) {
    for (int i = 0; i < 1500; ++i) {  // 30 s at most
      if (testing_support::HttpTestServer::AcceptsConnections(port)) return;
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        throw std::runtime_error(argv.front() + " ended before it listened");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Stop();
    throw std::runtime_error(argv.front() + " did not listen on port " + std::to_string(port));
  }
  ~ServerProcess() { Stop(); }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

 private:
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 500; ++i) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  pid_t pid_;
};

class CachingProxyE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    environment_.Set("XDG_STATE_HOME", (root_.Path() / "state").string());
    nginx_ = Program("nginx");
    varnishd_ = Program("varnishd");
    ASSERT_FALSE(nginx_.empty()) << "nginx is missing: scripts/setup.sh installs it";
    ASSERT_FALSE(varnishd_.empty()) << "varnishd is missing: scripts/setup.sh installs varnish";
  }

  void Publish() {
    const auto result = RunProgram({PUBLISH_PATH, game_.string(), served_.string()});
    ASSERT_EQ(result.status, 0) << result.err;
  }

  // The origin: nginx over the served folder with the shipped cache rules, and
  // download.php from the reference server behind it. Its access log has one line
  // per request: method, path, status.
  void StartOrigin() {
    php_ = std::make_unique<testing_support::ReferenceServer>(served_);
    const int port = testing_support::HttpTestServer::UnusedPort();
    const fs::path folder = root_.Path() / "nginx";
    fs::create_directories(folder);
    std::ostringstream config;
    if (::geteuid() == 0) config << "user root;\n";  // the served folder is the test's own, mode 0700
    config << "daemon off;\nworker_processes 1;\npid " << (folder / "nginx.pid").string() << ";\n"
           << "error_log " << (folder / "error.log").string() << ";\n"
           << "events { worker_connections 256; }\n"
           << "http {\n"
           << "  log_format origin '$request_method $uri $status';\n"
           << "  access_log " << origin_log_.string() << " origin;\n";
    for (const char* temporary : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
      config << "  " << temporary << "_temp_path " << (folder / temporary).string() << ";\n";
    }
    config << "  server {\n"
           << "    listen 127.0.0.1:" << port << ";\n"
           << "    root " << served_.string() << ";\n"
           << "    include " << TARNHOLT_SOURCE_DIR << "/Server/nginx-cache.conf;\n"
           << "    location = /download.php {\n"
           << "      proxy_pass http://127.0.0.1:" << php_->Port() << ";\n"
           << "      client_max_body_size 1m;\n"
           << "    }\n"
           << "    location / { try_files $uri =404; }\n"
           << "  }\n"
           << "}\n";
    WriteBytes((folder / "nginx.conf").string(), config.str());
    origin_ = std::make_unique<ServerProcess>(
        std::vector<std::string>{nginx_, "-e", (folder / "error.log").string(), "-p", folder.string(), "-c",
                                 (folder / "nginx.conf").string()},
        port);
    origin_port_ = port;
  }

  // Varnish with its built-in rules in front of the origin: it keeps what the
  // origin's Cache-Control allows (two minutes when it says nothing).
  void StartCache() {
    const int port = testing_support::HttpTestServer::UnusedPort();
    cache_ = std::make_unique<ServerProcess>(
        std::vector<std::string>{varnishd_, "-F", "-j", "none", "-a", "127.0.0.1:" + std::to_string(port), "-b",
                                 "127.0.0.1:" + std::to_string(origin_port_), "-n", (root_.Path() / "varnish").string(),
                                 "-s", "malloc,128m"},
        port);
    cache_url_ = "http://127.0.0.1:" + std::to_string(port) + "/";
  }

  // A launcher installed in `folder` (made when new) that reaches the server
  // through the cache.
  fs::path Install(const std::string& name) {
    const fs::path folder = root_.Path() / name;
    if (!fs::exists(folder / "launcher")) {
      fs::create_directories(folder);
      fs::copy_file(LAUNCHER_PATH, folder / "launcher");
      const auto result = RunProgram({PACKSMITH_PATH, "settings", (folder / "launcher").string(), "--news",
                                      "https://example.org/news", "--server", cache_url_, "--shortcut", "Tarnholt",
                                      "--no-shortcut", "1", "--reserved", "0", "--game-exe", "game/tarnholt"});
      EXPECT_EQ(result.status, 0) << result.err;
    }
    return folder;
  }

  // Runs the launcher of `name` once: it must bring its installation to exactly
  // the published game on this first try.
  void UpdateOnFirstTry(const std::string& name) {
    SCOPED_TRACE(name);
    const fs::path folder = Install(name);
    const auto result = RunProgram({(folder / "launcher").string(), "--headless"});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(e2e::Tree(folder, {"launcher", "launcher.lock", "game/data.dat", "game/files.last.xml"}),
              e2e::Tree(game_, {}));
  }

  // Requests the origin's log names, "METHOD path" -> how many, since the start.
  std::map<std::string, int> OriginRequests() const {
    std::map<std::string, int> requests;
    std::istringstream log(ReadText(origin_log_));
    for (std::string method, path, status; log >> method >> path >> status;) ++requests[method + " " + path];
    return requests;
  }

  // The object addresses the served list names.
  std::set<std::string> ListedObjects() const {
    std::set<std::string> objects;
    const std::string list = ReadText(served_ / "files.xml");
    const std::regex object("object=\"(objects/[0-9a-f]{64}\\.bz2)\"");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), object); it != std::sregex_iterator(); ++it)
      objects.insert((*it)[1]);
    return objects;
  }

  testing_support::TempFolder root_;
  testing_support::ScopedEnvironment environment_;
  fs::path game_ = root_.Path() / "game";
  fs::path served_ = root_.Path() / "served";
  fs::path origin_log_ = root_.Path() / "origin.log";
  std::string nginx_, varnishd_, cache_url_;
  int origin_port_ = 0;
  std::unique_ptr<testing_support::ReferenceServer> php_;
  std::unique_ptr<ServerProcess> origin_, cache_;
};

TEST_F(CachingProxyE2e, ReleasesInARowReachEveryLauncherOnTheFirstTryAndTheOriginSendsEachObjectOnce) {
  fs::create_directories(game_ / "game");
  fs::create_directories(game_ / "data");
  WriteBytes((game_ / "game/tarnholt").string(), "#!/bin/sh\n");
  WriteBytes((game_ / "data/large one.pak").string(), NoisyBytes(9'450'000, 1));
  WriteBytes((game_ / "data/large two.pak").string(), NoisyBytes(9'450'000, 2));
  WriteBytes((game_ / "data/small.txt").string(), "release 1");
  Publish();
  std::set<std::string> objects = ListedObjects();
  StartOrigin();
  StartCache();

  UpdateOnFirstTry("first player");
  UpdateOnFirstTry("second player");

  // The next release changes a large file (a new object) and a small one under
  // the same names, while the cache holds the earlier release. The first player
  // after it makes the cache fetch the new object, the second gets it from the
  // cache.
  WriteBytes((game_ / "data/large two.pak").string(), NoisyBytes(9'450'000, 3));
  WriteBytes((game_ / "data/small.txt").string(), "release 2");
  Publish();
  for (const std::string& object : ListedObjects()) objects.insert(object);
  UpdateOnFirstTry("first player");
  UpdateOnFirstTry("second player");

  const std::map<std::string, int> requests = OriginRequests();
  std::map<std::string, int> object_requests;
  for (const auto& [request, count] : requests) {
    if (request.rfind("GET /objects/", 0) == 0) object_requests[request.substr(4)] = count;
    // Launchers that know object addresses never ask for a large file by path.
    EXPECT_EQ(request.find(".pak.bz2"), std::string::npos) << request;
  }
  // Every object a launcher fetched by GET (the large files'; small files travel
  // in batches) came from the origin once: the large file both releases share
  // once for both, and each release's version of the other.
  EXPECT_EQ(object_requests.size(), 3u);
  for (const auto& [object, count] : object_requests) {
    EXPECT_EQ(count, 1) << object;
    EXPECT_TRUE(objects.count(object.substr(1))) << object << " is named by neither list";
  }
  // The list reaches the origin at every run: no launcher was given an older one.
  EXPECT_EQ(requests.count("GET /files.xml") ? requests.at("GET /files.xml") : 0, 4);
}

}  // namespace
