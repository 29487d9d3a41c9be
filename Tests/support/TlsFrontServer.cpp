/*
 * Takes HTTPS requests on a free loopback port, repeats GET and POST as plain HTTP to the backend
 * port and copies the answer back through PassOn. The constructor registers the handlers, binds
 * the port, then starts the listening thread and waits until it runs; the destructor stops and
 * joins it. Handlers run on httplib's threads and share State with the owner, hence the atomic
 * counter.
 */
#include "Tests/support/TlsFrontServer.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace testing_support {

struct TlsFrontServer::State {
  State(const ServerCertificate& certificate, int backend)
      : server(certificate.certificatePath.c_str(), certificate.keyPath.c_str()), backendPort(backend) {}
  httplib::SSLServer server;
  int backendPort;
  int port = 0;
  std::atomic<int> requests{0};
  std::thread thread;
};

namespace {

// The reply headers worth passing on (httplib sets Content-Length itself); a
// redirect needs its Location to lead anywhere.
constexpr const char* kPassedHeaders[] = {"Content-Range", "Accept-Ranges", "Location"};

// A request that got no reply at all, such as a refused connection or a timeout, becomes a 502; an
// error status from the backend, such as 404, goes through unchanged.
void PassOn(const httplib::Result& reply, httplib::Response& response) {
  if (!reply) {
    response.status = 502;
    response.set_content("the server behind did not answer\n", "text/plain");
    return;
  }
  response.status = reply->status;
  for (const char* name : kPassedHeaders) {
    if (reply->has_header(name)) response.set_header(name, reply->get_header_value(name));
  }
  const std::string type = reply->get_header_value("Content-Type");
  response.set_content(reply->body, type.empty() ? "application/octet-stream" : type);
}

}  // namespace

TlsFrontServer::TlsFrontServer(const ServerCertificate& certificate, int backend_port)
    : state_(std::make_unique<State>(certificate, backend_port)) {
  State& state = *state_;
  if (!state.server.is_valid()) throw std::runtime_error("the test certificate could not be loaded");
  // Each call makes a new client, so handlers running at the same time share no connection.
  const auto backend = [&state] {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", state.backendPort);
    client->set_url_encode(false);  // the target goes on exactly as it came
    client->set_read_timeout(120, 0);
    return client;
  };
  state.server.Get(".*", [&state, backend](const httplib::Request& request, httplib::Response& response) {
    ++state.requests;
    httplib::Headers headers;
    // The backend must see Range to answer a resumed download with 206 and only the missing part.
    if (request.has_header("Range")) headers.emplace("Range", request.get_header_value("Range"));
    PassOn(backend()->Get(request.target.c_str(), headers), response);
  });
  state.server.Post(".*", [&state, backend](const httplib::Request& request, httplib::Response& response) {
    ++state.requests;
    PassOn(backend()->Post(request.target.c_str(), request.body, request.get_header_value("Content-Type").c_str()),
           response);
  });
  // Binding comes before the thread starts: the port is then known to BaseUrl, and a failure can
  // throw with no thread left to join.
  state.port = state.server.bind_to_any_port("127.0.0.1");
  if (state.port <= 0) throw std::runtime_error("the TLS test server cannot bind a port");
  state.thread = std::thread([&state] { state.server.listen_after_bind(); });
  while (!state.server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TlsFrontServer::~TlsFrontServer() {
  // Makes listen_after_bind return; without it the join would wait forever.
  state_->server.stop();
  state_->thread.join();
}

std::string TlsFrontServer::BaseUrl() const { return "https://localhost:" + std::to_string(state_->port) + "/"; }

int TlsFrontServer::RequestCount() const { return state_->requests; }

}  // namespace testing_support
