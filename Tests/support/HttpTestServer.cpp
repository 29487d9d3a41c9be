/*
 * Runs an httplib server on its own thread and answers from tables that the test fills in. A GET
 * looks up its reply by path, is cut to the requested range if the reply allows it, and goes to
 * Answer, which picks plain, fixed-length or chunked sending; the last two pull their bytes
 * through Provide, where drops, stalls and pauses happen. A POST is decoded to a list of names and
 * its handler makes the reply, which takes the same way out. The test's thread and the server's
 * threads share one State: a mutex guards its tables and records, and the counters are atomic.
 */
#include "Tests/support/HttpTestServer.h"

#include <arpa/inet.h>
#include <bzlib.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace testing_support {

namespace {

// The body's bytes from `offset` on, in pieces of at most `piece`, with the reply's
// faults: the connection drops or stalls once its byte count is reached.
bool Provide(const TestReply& reply, std::size_t offset, std::size_t piece, httplib::DataSink& sink,
             const std::atomic<bool>& stopping, std::atomic<std::size_t>& served) {
  // The smallest limit wins. With a body of 100, dropAfter 40 and pieces of 30, the calls send 30
  // bytes, then 10, and the next one finds the drop point reached and returns false.
  std::size_t end = reply.body.size();
  if (reply.dropAfter) end = std::min(end, *reply.dropAfter);
  if (reply.stallAfter) end = std::min(end, *reply.stallAfter);
  if (offset < end) {
    if (reply.pauseMilliseconds > 0) {
      // Sleeping in steps of 10 ms lets a stopping server end a long pause early. The division
      // rounds down: 25 gives 20 ms, and less than 10 gives no pause.
      for (int i = 0; i < reply.pauseMilliseconds / 10 && !stopping; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (stopping || !sink.is_writable()) return false;
    }
    const std::size_t length = std::min(piece, end - offset);
    // Counted before the write, so a piece whose write fails is included.
    served += length;
    return sink.write(reply.body.data() + offset, length);
  }
  // Tested with >= because the chunked caller advances by whole pieces and can step past the exact
  // byte.
  if (reply.stallAfter && offset >= *reply.stallAfter) {
    // Nothing more, until the client gives up or the server stops (30 s at most).
    for (int i = 0; i < 3000 && !stopping && sink.is_writable(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return false;
  }
  if (reply.dropAfter && offset >= *reply.dropAfter) return false;  // httplib closes the connection
  // Ends a chunked body with its closing chunk; returning false instead would cut the connection.
  sink.done();
  return true;
}

// Decodes a batch body: "files=" + percent-encoded bzip2 of names joined by "*".
std::optional<std::vector<std::string>> DecodeBatch(const std::string& body) {
  if (body.rfind("files=", 0) != 0) return std::nullopt;
  // The false keeps a "+" as it is instead of turning it into a space, which would corrupt the
  // compressed bytes.
  const std::string compressed = httplib::detail::decode_url(body.substr(6), false);
  // The output buffer is fixed at 1 MiB; a longer name list fails to decompress and counts as
  // undecodable. On success `length` is overwritten with the real size.
  std::string list(1 << 20, '\0');
  auto length = static_cast<unsigned>(list.size());
  if (BZ2_bzBuffToBuffDecompress(list.data(), &length, const_cast<char*>(compressed.data()),
                                 static_cast<unsigned>(compressed.size()), 0, 0) != BZ_OK)
    return std::nullopt;
  list.resize(length);
  std::vector<std::string> names;
  std::size_t start = 0;
  for (std::size_t star; (star = list.find('*', start)) != std::string::npos; start = star + 1)
    names.push_back(list.substr(start, star - start));
  // The rest after the last star is a name too, so "a*b" gives two names, a trailing star adds an
  // empty one, and an empty list gives a single empty name.
  names.push_back(list.substr(start));
  return names;
}

}  // namespace

// Lives on the heap, so the references that the handlers and the thread capture hold until the
// destructor has joined the thread. `mutex` guards the two maps and the three record vectors.
struct HttpTestServer::State {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::atomic<int> requests{0};
  std::atomic<bool> stopping{false};
  std::atomic<std::size_t> served{0};
  mutable std::mutex mutex;
  std::map<std::string, TestReply> replies;
  std::map<std::string, BatchHandler> batchHandlers;
  std::vector<std::vector<std::string>> batches;
  std::vector<std::string> gets;
  std::vector<std::string> ranges;

  // The reply to a request with `range` ("bytes=N-" or empty): the rest of the body
  // with 206 when the reply accepts ranges.
  static TestReply Ranged(TestReply reply, const std::string& range, httplib::Response& response) {
    // The prefix test comes before range.back(), which must not be called on an empty string. A
    // range with an end, such as "bytes=10-19", gets the whole body with the reply's own status.
    if (!reply.acceptRanges || range.rfind("bytes=", 0) != 0 || range.back() != '-') return reply;
    const std::size_t asked = std::stoul(range.substr(6));
    // For a body of 100, "bytes=40-" gives from = 40, the header "bytes 40-99/100" and 60 bytes.
    // With rangeStartsEarlier 10 it starts at 30. The comparison keeps the unsigned subtraction
    // from wrapping below zero.
    const std::size_t from = asked > reply.rangeStartsEarlier ? asked - reply.rangeStartsEarlier : 0;
    const std::size_t total = reply.body.size();
    // A start at or past the end is not answered with an error: the whole body goes out with the
    // reply's own status.
    if (from >= total) return reply;
    response.set_header("Content-Range",
                        "bytes " + std::to_string(from) + "-" + std::to_string(total - 1) + "/" + std::to_string(total));
    reply.status = 206;
    reply.body = reply.body.substr(from);
    // The fault positions count from the start of the full body, so they move with the cut: a drop
    // after 50 becomes 20 when the body starts at 30. One that lies before the cut becomes 0 and
    // strikes before any byte is sent.
    const auto shift = [from](std::optional<std::size_t>& at) {
      if (at) at = *at > from ? *at - from : 0;
    };
    shift(reply.dropAfter);
    shift(reply.stallAfter);
    return reply;
  }

  // A request with a Range header is answered in chunks: httplib would otherwise
  // cut the body by the range itself, whatever the reply says.
  enum class Request { Plain, WithRange };
  void Answer(const TestReply& reply, httplib::Response& response, Request request = Request::Plain) {
    response.status = reply.status;
    if (!reply.location.empty()) response.set_header("Location", reply.location);
    if (reply.acceptRanges) response.set_header("Accept-Ranges", "bytes");
    if (reply.announcedLength) {
      auto shared = std::make_shared<TestReply>(reply);
      // Makes Provide return false at the end of the body: with 100 bytes and 150 announced, the
      // connection closes 50 short. It replaces a dropAfter set by the test, while stallAfter and
      // the pause still apply.
      shared->dropAfter = reply.body.size();
      response.set_content_provider(
          static_cast<std::size_t>(*reply.announcedLength), "application/octet-stream",
          [this, shared](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            return Provide(*shared, offset, 65'536, sink, stopping, served);
          });
      return;
    }
    const bool faulty = reply.dropAfter || reply.stallAfter || reply.pauseMilliseconds > 0;
    if (reply.chunkSize == 0 && !faulty && request == Request::Plain) {
      // The whole body counts as served here, before httplib sends it.
      served += reply.body.size();
      response.set_content(reply.body, "application/octet-stream");
      return;
    }
    // The providers run after Answer has returned, when the caller's reply is gone, so they share
    // ownership of a copy.
    auto shared = std::make_shared<TestReply>(reply);
    const std::size_t piece = reply.chunkSize == 0 ? 65'536 : reply.chunkSize;
    const auto provide = [this, shared, piece](std::size_t offset, httplib::DataSink& sink) {
      return Provide(*shared, offset, piece, sink, stopping, served);
    };
    if (reply.chunkSize == 0 && request == Request::Plain) {
      // The full length is announced, so a drop leaves the reply short.
      response.set_content_provider(reply.body.size(), "application/octet-stream",
                                    [provide](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      return provide(offset, sink);
                                    });
    } else {
      // httplib may copy the provider, and copies must continue from one position, so the counter
      // is shared. It belongs to this response alone.
      auto offset = std::make_shared<std::size_t>(0);
      response.set_chunked_content_provider("application/octet-stream",
                                            [provide, offset, piece](std::size_t, httplib::DataSink& sink) {
                                              // Each call moves on by a full piece even if less
                                              // was sent. A body of 100 in pieces of 30 is read at
                                              // 0, 30, 60 and 90, the last giving 10 bytes; the
                                              // call at 120 finishes the reply.
                                              const bool ok = provide(*offset, sink);
                                              *offset += piece;
                                              return ok;
                                            });
    }
  }
};

HttpTestServer::HttpTestServer() : state_(std::make_unique<State>()) {
  State& state = *state_;
  // Runs before routing, so requests that end in 404 or 400 count too. Unhandled lets the normal
  // routing go on.
  state.server.set_pre_routing_handler([&state](const httplib::Request&, httplib::Response&) {
    ++state.requests;
    return httplib::Server::HandlerResponse::Unhandled;
  });
  state.server.Get(".*", [&state](const httplib::Request& request, httplib::Response& response) {
    TestReply reply;
    {
      // Path and range are recorded under one lock, so equal positions in `gets` and `ranges`
      // belong to the same request, including those answered 404. The lock ends before Answer,
      // which works on a copy that a later Serve cannot change.
      std::lock_guard lock(state.mutex);
      state.gets.push_back(request.path);
      const std::string range = request.get_header_value("Range");
      state.ranges.push_back(range);
      const auto found = state.replies.find(request.path);
      if (found == state.replies.end()) {
        response.status = 404;
        response.set_content("no reply set for " + request.path, "text/plain");
        return;
      }
      reply = State::Ranged(found->second, range, response);
    }
    state.Answer(reply, response,
                 request.has_header("Range") ? State::Request::WithRange : State::Request::Plain);
  });
  state.server.Post(".*", [&state](const httplib::Request& request, httplib::Response& response) {
    BatchHandler handler;
    const auto names = DecodeBatch(request.body);
    {
      std::lock_guard lock(state.mutex);
      const auto found = state.batchHandlers.find(request.path);
      // A refused batch is not recorded, so Batches() holds only the lists that reached a handler.
      if (found == state.batchHandlers.end() || !names) {
        response.status = 400;
        response.set_content("no batch handler or an undecodable body", "text/plain");
        return;
      }
      handler = found->second;
      state.batches.push_back(*names);
    }
    // Called without the lock, so a handler may itself use Serve or Batches on this server without
    // a deadlock.
    state.Answer(handler(*names), response);
  });
  // Binding comes before the thread starts, so `port` is set once and can be read without the
  // lock.
  state.port = state.server.bind_to_any_port("127.0.0.1");
  if (state.port <= 0) throw std::runtime_error("the test server could not bind to 127.0.0.1");
  state.thread = std::thread([&state] { state.server.listen_after_bind(); });
  // stop() only ends a server that already runs: wait until it does.
  while (!state.server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpTestServer::~HttpTestServer() {
  // Must come first: it ends the waiting loops in Provide. Otherwise the join could last until a
  // stalled reply runs out its 30 s.
  state_->stopping = true;
  state_->server.stop();
  state_->thread.join();
}

void HttpTestServer::Serve(const std::string& path, std::string body, int status) {
  Serve(path, TestReply{.body = std::move(body), .status = status});
}

// A chunk_size of 0 would select the reply with a Content-Length instead.
void HttpTestServer::ServeChunked(const std::string& path, std::string body, std::size_t chunk_size) {
  Serve(path, TestReply{.body = std::move(body), .chunkSize = chunk_size});
}

// Replaces an earlier reply for the path; requests already being answered keep the copy they took.
void HttpTestServer::Serve(const std::string& path, TestReply reply) {
  std::lock_guard lock(state_->mutex);
  state_->replies[path] = std::move(reply);
}

void HttpTestServer::ServeBatches(const std::string& path, BatchHandler handler) {
  std::lock_guard lock(state_->mutex);
  state_->batchHandlers[path] = std::move(handler);
}

// Returns a copy, so the caller can examine it while the server goes on recording.
std::vector<std::vector<std::string>> HttpTestServer::Batches() const {
  std::lock_guard lock(state_->mutex);
  return state_->batches;
}

std::vector<std::string> HttpTestServer::Gets() const {
  std::lock_guard lock(state_->mutex);
  return state_->gets;
}

std::string HttpTestServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(state_->port) + "/"; }

int HttpTestServer::Port() const { return state_->port; }

int HttpTestServer::RequestCount() const { return state_->requests; }

std::size_t HttpTestServer::BytesServed() const { return state_->served; }

std::vector<std::string> HttpTestServer::Ranges() const {
  std::lock_guard lock(state_->mutex);
  return state_->ranges;
}

int HttpTestServer::UnusedPort() {
  // Bound without listening, then closed: connections to the port are refused.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket() failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free one; getsockname then reads back which it was.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  ::close(fd);
  // Thrown only after the close, so a failure does not leak the descriptor.
  if (!bound) throw std::runtime_error("no free port on 127.0.0.1");
  return ntohs(address.sin_port);
}

// Connects and closes without sending anything, so probing this server does not raise its
// RequestCount. Failing to create a socket also counts as not accepting.
bool HttpTestServer::AcceptsConnections(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

}  // namespace testing_support
