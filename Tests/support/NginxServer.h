#pragma once
// The reference update server as Server/README.md tells a studio to run it: nginx
// with the README's plain-HTTP server block in front of php-fpm with the README's
// pool settings, both taken from the README's text itself, with only the listening
// address, the served folder, download.php's path and php-fpm's socket put in.
//
// nginx and php-fpm run as private instances of the current user (as root their
// workers stay root), with their configuration, socket, logs and temporary files in
// a folder of their own; no system service is used or touched. Each is started
// without a shell as the leader of a process group of its own, so that stopping a
// group ends its workers too. Test helper; construct and destroy on one thread.

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "Tests/support/TempFolder.h"

namespace testing_support {

class NginxServer {
 public:
  // Starts php-fpm and nginx (found on PATH or in /usr/sbin) over `served_folder`.
  // Returns once download.php answers through both. Throws std::runtime_error when
  // either program is missing, the README's blocks lack a line this helper fills
  // in, or the servers do not answer within ten seconds (with their logs).
  explicit NginxServer(const std::filesystem::path& served_folder);
  // Stops nginx's and php-fpm's process groups (SIGTERM, SIGKILL to what lingers).
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  // "http://127.0.0.1:<port>/": the launcher's server address.
  std::string BaseUrl() const;
  int Port() const { return port_; }
  // nginx's and php-fpm's error logs, for failure messages.
  std::string Logs() const;
  // The nginx configuration written from the README (the whole nginx.conf).
  std::string Configuration() const;

  // The first fenced block of `kind` ("nginx", "ini") in Server/README.md.
  static std::string ReadmeBlock(const std::string& kind);

 private:
  void StartFpm();
  void StartNginx(const std::filesystem::path& served_folder);
  void StopAll();

  TempFolder folder_;
  pid_t fpm_ = -1;
  pid_t nginx_ = -1;
  int port_ = 0;
};

}  // namespace testing_support
