#include "Tests/support/HttpTestServer.h"

#include <arpa/inet.h>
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

struct Reply {
  std::string body;
  int status = 200;
  std::size_t chunk_size = 0;  // 0: one body with Content-Length
};

}  // namespace

struct HttpTestServer::State {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::atomic<int> requests{0};
  std::mutex mutex;
  std::map<std::string, Reply> replies;
};

HttpTestServer::HttpTestServer() : state_(std::make_unique<State>()) {
  State& state = *state_;
  state.server.set_pre_routing_handler([&state](const httplib::Request&, httplib::Response&) {
    ++state.requests;
    return httplib::Server::HandlerResponse::Unhandled;
  });
  state.server.Get(".*", [&state](const httplib::Request& request, httplib::Response& response) {
    Reply reply;
    {
      std::lock_guard lock(state.mutex);
      const auto found = state.replies.find(request.path);
      if (found == state.replies.end()) {
        response.status = 404;
        response.set_content("no reply set for " + request.path, "text/plain");
        return;
      }
      reply = found->second;
    }
    response.status = reply.status;
    if (reply.chunk_size == 0) {
      response.set_content(reply.body, "application/octet-stream");
      return;
    }
    auto body = std::make_shared<std::string>(std::move(reply.body));
    auto offset = std::make_shared<std::size_t>(0);
    const std::size_t chunk_size = reply.chunk_size;
    response.set_chunked_content_provider(
        "application/octet-stream", [body, offset, chunk_size](std::size_t, httplib::DataSink& sink) {
          if (*offset >= body->size()) {
            sink.done();
            return true;
          }
          const std::size_t length = std::min(chunk_size, body->size() - *offset);
          const bool written = sink.write(body->data() + *offset, length);
          *offset += length;
          return written;
        });
  });
  state.port = state.server.bind_to_any_port("127.0.0.1");
  if (state.port <= 0) throw std::runtime_error("the test server could not bind to 127.0.0.1");
  state.thread = std::thread([&state] { state.server.listen_after_bind(); });
  // stop() only ends a server that already runs: wait until it does.
  while (!state.server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpTestServer::~HttpTestServer() {
  state_->server.stop();
  state_->thread.join();
}

void HttpTestServer::Serve(const std::string& path, std::string body, int status) {
  std::lock_guard lock(state_->mutex);
  state_->replies[path] = Reply{std::move(body), status, 0};
}

void HttpTestServer::ServeChunked(const std::string& path, std::string body, std::size_t chunk_size) {
  std::lock_guard lock(state_->mutex);
  state_->replies[path] = Reply{std::move(body), 200, chunk_size};
}

std::string HttpTestServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(state_->port) + "/"; }

int HttpTestServer::Port() const { return state_->port; }

int HttpTestServer::RequestCount() const { return state_->requests; }

int HttpTestServer::UnusedPort() {
  // Bound without listening, then closed: connections to the port are refused.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket() failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  ::close(fd);
  if (!bound) throw std::runtime_error("no free port on 127.0.0.1");
  return ntohs(address.sin_port);
}

}  // namespace testing_support
