#pragma once
// An HTTPS server on 127.0.0.1 inside the test process (cpp-httplib over OpenSSL)
// that hands every GET and POST on to an HTTP server on 127.0.0.1 (for example the
// reference server under php -S) and sends its replies back: the same update
// server, reached over TLS with a test certificate. The server stops with the
// object. Test helper; construct and destroy on one thread.

#include <memory>
#include <string>

#include "Tests/support/TestCertificates.h"

namespace testing_support {

class TlsFrontServer {
 public:
  // Serves with `certificate` on a free port, in front of 127.0.0.1:`backend_port`.
  // Throws std::runtime_error when the certificate cannot be loaded or no port
  // can be bound.
  TlsFrontServer(const ServerCertificate& certificate, int backend_port);
  ~TlsFrontServer();
  TlsFrontServer(const TlsFrontServer&) = delete;
  TlsFrontServer& operator=(const TlsFrontServer&) = delete;

  // "https://localhost:<port>/": the name the certificate is for.
  std::string BaseUrl() const;
  // Requests that completed the TLS handshake and reached a handler.
  int RequestCount() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace testing_support
