#include "tools/peers/WholeBodyServer.h"

#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/net/HttpHeaders.h"
#include "platform/net/LoopbackBodies.h"

namespace platform {
namespace {

constexpr std::string_view kWholeBodyFormType = "application/x-www-form-urlencoded";

bool wholeBodyTypeIs(std::string_view contentType, std::string_view type) {
  return contentType.size() >= type.size() &&
         HttpHeaders::sameName(contentType.substr(0, type.size()), type);
}

}  // namespace

struct WholeBodyServer::Impl {
  httplib::Server http;
  std::atomic<size_t> largestBody = kLargestBody;
  std::thread thread;
  int port = -1;
};

WholeBodyServer::WholeBodyServer(Handler handler, int port) : impl_(std::make_unique<Impl>()) {
  httplib::Server& http = impl_->http;
  // A multipart body arrives whole, typed as it came: the library would read it leniently.
  const auto route = [handler = std::move(handler)](httplib::Request& sent,
                                                    httplib::Response& res) {
    // The services answer GET and POST (HEAD as a GET); any other method finds no route, as it
    // did before every method's body was read through the bound.
    if (sent.method != "GET" && sent.method != "HEAD" && sent.method != "POST") {
      res.status = 404;
      return;
    }
    FakeRequest request;
    request.method = sent.method;
    request.path = sent.path;
    if (const size_t q = sent.target.find('?'); q != std::string::npos) {
      request.rawQuery = sent.target.substr(q + 1);
      request.query = parseParams(request.rawQuery);
    }
    for (const auto& [name, value] : sent.headers) {
      if (isServerAddedHeader(name)) continue;
      request.headers.add(
          name, HttpHeaders::sameName(name, "Content-Type") ? sentContentType(sent) : value);
    }
    request.body = std::move(sent.body);
    if (wholeBodyTypeIs(request.headers.get("Content-Type").value_or(""), kWholeBodyFormType)) {
      request.form = parseParams(request.body);
    }
    const FakeResponse answer = handler(request);
    res.status = answer.status;
    for (const auto& [name, value] : answer.headers.fields()) res.set_header(name, value);
    res.set_content(answer.body, answer.contentType);
  };
  routeWithBoundedBodies(http, impl_->largestBody, MultipartBodies::AsBytes, route);
  // One request per connection, as FakeServer does: an idle kept-alive connection would hold a
  // thread, and stopping would wait for it.
  http.set_keep_alive_max_count(1);
  http.set_keep_alive_timeout(1);
  if (port > 0) {
    // The library's default lets a second server share the port; a peer started twice on one
    // port must find it taken. A peer started again at once finds its old connections closing.
    http.set_socket_options([](socket_t sock) {
      const int yes = 1;
      ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    impl_->port = http.bind_to_port("127.0.0.1", port) ? port : -1;
  } else {
    impl_->port = http.bind_to_any_port("127.0.0.1");
  }
  if (impl_->port <= 0) return;
  impl_->thread = std::thread([impl = impl_.get()] { impl->http.listen_after_bind(); });
  // stop() only reaches a running server, so the destructor could miss one not yet started.
  for (int i = 0; i < 5000 && !http.is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

WholeBodyServer::~WholeBodyServer() {
  stop();
}

void WholeBodyServer::stop() {
  if (impl_->thread.joinable()) {
    impl_->http.stop();
    impl_->thread.join();
  }
}

bool WholeBodyServer::isRunning() const {
  return impl_->port > 0 && impl_->http.is_running();
}

void WholeBodyServer::setLargestBody(size_t bytes) {
  impl_->largestBody = bytes;
}

int WholeBodyServer::port() const {
  return impl_->port;
}

std::string WholeBodyServer::baseUrl() const {
  return "http://127.0.0.1:" + std::to_string(impl_->port);
}

}  // namespace platform
