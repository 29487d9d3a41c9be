#pragma once
// An HTTP server on 127.0.0.1 inside the test process, on a free port, serving
// fixed replies that a test sets up, and counting the requests it received.
// Replies may be set while the server runs; the server stops with the object.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// One reply, with the faults a test may inject into it.
struct TestReply {
  std::string body{};
  int status = 200;
  std::size_t chunkSize = 0;               // 0: one body with Content-Length
  std::optional<std::size_t> dropAfter{};    // close the connection after this many body bytes
  std::optional<std::size_t> stallAfter{};   // send nothing more after this many body bytes
  std::string location{};                    // a Location header (for a redirect status)
  bool acceptRanges = false;               // "Range: bytes=N-" answered 206 with the rest
  int pauseMilliseconds = 0;               // between pieces of the body (a trickle)
  // A Content-Length larger than the body: the connection closes after the body.
  std::optional<std::uint64_t> announcedLength{};
  // A ranged reply (acceptRanges) that starts this many bytes before the byte
  // asked for: a server that answers another range than the one asked.
  std::size_t rangeStartsEarlier = 0;
};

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

  // GET `path` answers `reply`.
  void Serve(const std::string& path, TestReply reply);
  // POST `path` with a batch body ("files=" and the percent-encoded bzip2 of names
  // joined by "*") answers what `handler` returns for the decoded names; a body
  // that cannot be decoded fails the test. The name lists are recorded.
  using BatchHandler = std::function<TestReply(const std::vector<std::string>& names)>;
  void ServeBatches(const std::string& path, BatchHandler handler);
  // The name lists of the batches received so far, in order.
  std::vector<std::vector<std::string>> Batches() const;
  // The paths of the GET requests received so far, in order (percent-decoded by
  // the server).
  std::vector<std::string> Gets() const;

  // "http://127.0.0.1:<port>/".
  std::string BaseUrl() const;
  int Port() const;
  // Requests received so far, answered or not.
  int RequestCount() const;
  // Body bytes handed to connections so far (whole replies and pieces alike).
  std::size_t BytesServed() const;
  // The Range header of each GET received so far, in order ("" when none).
  std::vector<std::string> Ranges() const;

  // A port on 127.0.0.1 where nothing listens (one that was free a moment ago).
  static int UnusedPort();
  // Whether something on 127.0.0.1 accepts a connection at `port` now.
  static bool AcceptsConnections(int port);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace testing_support
