#include "platform/net/FakeServer.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "platform/net/KeptRecords.h"
#include "platform/net/LoopbackBodies.h"

namespace platform {
namespace {

std::string firstValue(const FakeRequest::Params& params, std::string_view name) {
  for (const auto& [key, value] : params) {
    if (key == name) return value;
  }
  return {};
}

// The library refuses a form body past 8 KiB when it reads the body itself; read through the
// bounded reader it comes whole, and the services played here take a long form and answer it
// themselves.
constexpr std::string_view kFormContentType = "application/x-www-form-urlencoded";

bool isFormContentType(std::string_view contentType) {
  return contentType.size() >= kFormContentType.size() &&
         HttpHeaders::sameName(contentType.substr(0, kFormContentType.size()), kFormContentType);
}

// The request as the server understood it, its body and parts taken out of the library's.
FakeRequest toFakeRequest(httplib::Request& req) {
  FakeRequest out;
  out.method = req.method;
  out.path = req.path;
  if (const size_t q = req.target.find('?'); q != std::string::npos) {
    out.rawQuery = req.target.substr(q + 1);
    out.query = parseParams(out.rawQuery);
  }
  for (const auto& [name, value] : req.headers) {
    if (!isServerAddedHeader(name)) out.headers.add(name, value);
  }
  out.body = std::move(req.body);
  if (isFormContentType(out.headers.get("Content-Type").value_or(""))) {
    out.form = parseParams(out.body);
  }
  for (auto& [name, file] : req.files) {
    out.parts.push_back({file.name, file.filename, file.content_type, std::move(file.content)});
  }
  return out;
}

// How often a request held without an answer looks whether its client has left.
constexpr std::chrono::milliseconds kHeldConnectionLook(50);

// The socket of the connection a request came on: the one of this process whose own end is the
// request's local port and whose other end its remote port. The library hands a route its
// request but not its connection, which a request held without an answer needs to see its client
// leave and to close. -1 when none is found.
int connectionOf(const httplib::Request& req) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    int fd = -1;
    const std::string name = entry.path().filename().string();
    const auto [end, failed] = std::from_chars(name.data(), name.data() + name.size(), fd);
    if (failed != std::errc() || end != name.data() + name.size()) continue;
    sockaddr_in local{};
    sockaddr_in remote{};
    socklen_t localSize = sizeof local;
    socklen_t remoteSize = sizeof remote;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) == 0 &&
        local.sin_family == AF_INET && ntohs(local.sin_port) == req.local_port &&
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &remoteSize) == 0 &&
        ntohs(remote.sin_port) == req.remote_port) {
      return fd;
    }
  }
  return -1;
}

// Whether the client has closed its end of `connection` (or it broke).
bool clientLeft(int connection) {
  pollfd look{connection, POLLRDHUP, 0};
  return ::poll(&look, 1, 0) == 1 && (look.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

}  // namespace

size_t requestBytes(const FakeRequest& request) {
  size_t bytes =
      request.method.size() + request.path.size() + request.rawQuery.size() + request.body.size();
  for (const auto& [name, value] : request.headers.fields()) bytes += name.size() + value.size();
  for (const FakeRequest::Part& part : request.parts) {
    bytes +=
        part.name.size() + part.filename.size() + part.contentType.size() + part.content.size();
  }
  return bytes;
}

FakeRequest::Params parseParams(std::string_view text) {
  FakeRequest::Params params;
  while (!text.empty()) {
    const size_t amp = text.find('&');
    const std::string_view pair = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view{} : text.substr(amp + 1);
    if (pair.empty()) continue;
    const size_t eq = pair.find('=');
    const std::string name(pair.substr(0, eq));
    const std::string value(eq == std::string_view::npos ? std::string_view{}
                                                         : pair.substr(eq + 1));
    params.emplace_back(httplib::detail::decode_url(name, true),
                        httplib::detail::decode_url(value, true));
  }
  return params;
}

std::string FakeRequest::queryValue(std::string_view name) const {
  return firstValue(query, name);
}

std::string FakeRequest::formValue(std::string_view name) const {
  return firstValue(form, name);
}

const FakeRequest::Part* FakeRequest::part(std::string_view name) const {
  for (const Part& p : parts) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

FakeResponse FakeResponse::text(std::string body, int status) {
  FakeResponse response;
  response.status = status;
  response.body = std::move(body);
  return response;
}

FakeResponse FakeResponse::redirect(std::string location, int status) {
  FakeResponse response;
  response.status = status;
  response.headers.set("Location", std::move(location));
  return response;
}

struct FakeServer::State {
  // The server library listens with a backlog of 5; a test that opens dozens of connections at
  // once would see the kernel drop connection attempts and the clients retry a second later.
  class LoopbackServer : public httplib::Server {
   public:
    void widenBacklog() { ::listen(svr_sock_, SOMAXCONN); }
  };

  LoopbackServer server;
  std::thread thread;
  int port = -1;

  mutable std::mutex mutex;
  std::condition_variable stopped;
  bool stopping = false;
  std::map<std::pair<std::string, std::string>, Handler> routes;
  std::atomic<size_t> largestBody = kLargestBody;
  KeptRecords<FakeRequest> requests;
  AnswerObserver answerObserver;

  // Holds the request until its client leaves, the server stops or `limit` seconds pass (0: no
  // limit), then shuts its connection, so that the library's answer goes nowhere.
  void holdWithoutAnswer(const httplib::Request& req, httplib::Response& res, double limit) {
    const int connection = connectionOf(req);
    const auto start = std::chrono::steady_clock::now();
    const auto within = [&] {
      return !(limit > 0) ||
             std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() <
                 limit;
    };
    {
      std::unique_lock lock(mutex);
      while (!stopping && within() && !(connection >= 0 && clientLeft(connection))) {
        stopped.wait_for(lock, kHeldConnectionLook);
      }
    }
    if (connection >= 0) {
      ::shutdown(connection, SHUT_RDWR);
      return;
    }
    // Without its connection the library's answer would reach the client: cut off after the
    // status line, as a hang-up is, with a status no client takes for success.
    res.status = 504;
    res.set_content_provider(1, "text/plain",
                             [](size_t, size_t, httplib::DataSink&) { return false; });
  }

  void serve(httplib::Request& req, httplib::Response& res) {
    const FakeRequest request = toFakeRequest(req);
    Handler handler;
    AnswerObserver observer;
    {
      std::lock_guard lock(mutex);
      requests.add(request, requestBytes(request));
      if (auto it = routes.find({request.method, request.path}); it != routes.end()) {
        handler = it->second;
      }
    }
    const FakeResponse answer = handler ? handler(request) : FakeResponse::text("no route", 404);
    {
      std::lock_guard lock(mutex);
      observer = answerObserver;
    }
    if (observer) observer(request, answer);
    if (answer.neverAnswer) {
      holdWithoutAnswer(req, res, answer.delaySeconds);
      return;
    }
    if (answer.delaySeconds > 0) {
      std::unique_lock lock(mutex);
      stopped.wait_for(lock, std::chrono::duration<double>(answer.delaySeconds),
                       [this] { return stopping; });
    }
    res.status = answer.status;
    for (const auto& [name, value] : answer.headers.fields()) {
      if (!HttpHeaders::sameName(name, "Content-Type")) res.set_header(name, value);
    }
    const std::string contentType = answer.headers.get("Content-Type").value_or(answer.contentType);
    if (answer.hangUp) {
      // A provider that gives up writes nothing more, and the server closes the connection.
      const size_t announced = answer.announcedLength ? answer.announcedLength : answer.body.size();
      res.set_content_provider(std::max<size_t>(announced, 1), contentType,
                               [](size_t, size_t, httplib::DataSink&) { return false; });
      return;
    }
    res.set_content(answer.body, contentType);
  }
};

FakeServer::FakeServer() : state_(std::make_unique<State>()) {
  State* state = state_.get();
  routeWithBoundedBodies(
      state->server, state->largestBody, MultipartBodies::AsParts,
      [state](httplib::Request& req, httplib::Response& res) { state->serve(req, res); });
  // One request per connection: a connection left open by a client would hold a server
  // thread for the whole keep-alive time-out, and stopping would wait for it.
  state->server.set_keep_alive_max_count(1);
  state->server.set_keep_alive_timeout(1);

  state->port = state->server.bind_to_any_port("127.0.0.1");
  if (state->port <= 0) return;
  state->server.widenBacklog();
  state->thread = std::thread([state] { state->server.listen_after_bind(); });
  // stop() only reaches a server that is already running, so the destructor could otherwise
  // miss one that has not started yet.
  for (int i = 0; i < 5000 && !state->server.is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

FakeServer::~FakeServer() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->stopped.notify_all();
  if (state_->thread.joinable()) {
    state_->server.stop();
    state_->thread.join();
  }
}

void FakeServer::setAnswerObserver(AnswerObserver observer) {
  std::lock_guard lock(state_->mutex);
  state_->answerObserver = std::move(observer);
}

bool FakeServer::isRunning() const {
  return state_->port > 0 && state_->server.is_running();
}

void FakeServer::setLargestBody(size_t bytes) {
  state_->largestBody = bytes;
}

size_t FakeServer::largestBody() const {
  return state_->largestBody;
}

int FakeServer::port() const {
  return state_->port;
}

std::string FakeServer::baseUrl() const {
  return "http://127.0.0.1:" + std::to_string(port());
}

std::string FakeServer::url(std::string_view path) const {
  return baseUrl() + std::string(path);
}

void FakeServer::route(std::string method, std::string path, Handler handler) {
  std::lock_guard lock(state_->mutex);
  state_->routes[{std::move(method), std::move(path)}] = std::move(handler);
}

std::vector<FakeRequest> FakeServer::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests.all();
}

size_t FakeServer::requestCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests.size();
}

FakeRequest FakeServer::lastRequest(std::string_view path) const {
  std::lock_guard lock(state_->mutex);
  const FakeRequest* last = nullptr;
  state_->requests.forEach([&](const FakeRequest& request) {
    if (request.path == path) last = &request;
  });
  return last ? *last : FakeRequest{};
}

void FakeServer::clearRequests() {
  std::lock_guard lock(state_->mutex);
  state_->requests.clear();
}

}  // namespace platform
