#pragma once
// The repository's reference update server (Server/router.php and download.php)
// under PHP's built-in web server, as a child process of the test:
//
//   php -S 127.0.0.1:<free port> -t <served folder> <repository>/Server/router.php
//
// The served folder is what publish writes: files.xml and the .bz2 copies. The
// constructor returns once the server accepts connections; the destructor stops
// the server and reaps it. Test helper; construct and destroy on one thread.

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "Tests/support/TempFolder.h"

namespace testing_support {

class ReferenceServer {
 public:
  // Starts the server (found as "php" on PATH, started without a shell). Throws
  // std::runtime_error, with PHP's output, when it does not accept connections
  // within ten seconds.
  explicit ReferenceServer(const std::filesystem::path& served_folder);
  // Ends the server (SIGTERM, then SIGKILL if it lingers) and waits for it.
  ~ReferenceServer();
  ReferenceServer(const ReferenceServer&) = delete;
  ReferenceServer& operator=(const ReferenceServer&) = delete;

  // "http://127.0.0.1:<port>/": the launcher's server address.
  std::string BaseUrl() const;
  int Port() const { return port_; }
  // What PHP wrote so far (one line per request, warnings), for failure messages.
  std::string Log() const;

 private:
  bool Start(const std::filesystem::path& served_folder);
  void Stop();

  TempFolder log_folder_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace testing_support
