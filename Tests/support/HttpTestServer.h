#pragma once
// An HTTP server on 127.0.0.1 inside the test process, on a free port, serving
// fixed replies that a test sets up, and counting the requests it received.
// Replies may be set while the server runs; the server stops with the object.

#include <cstddef>
#include <memory>
#include <string>

namespace testing_support {

class HttpTestServer {
 public:
  HttpTestServer();
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  // GET `path` (for example "/files.xml") answers `status` with `body`, sent with
  // a Content-Length header.
  void Serve(const std::string& path, std::string body, int status = 200);
  // GET `path` answers 200 with `body` in chunked transfer encoding, `chunk_size`
  // bytes per chunk, each written on its own.
  void ServeChunked(const std::string& path, std::string body, std::size_t chunk_size);

  // "http://127.0.0.1:<port>/".
  std::string BaseUrl() const;
  int Port() const;
  // Requests received so far, answered or not.
  int RequestCount() const;

  // A port on 127.0.0.1 where nothing listens (one that was free a moment ago).
  static int UnusedPort();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace testing_support
