/*
 * Turns each request the loopback front reads into a FakeRequest, records it, lets the matching
 * route answer, and then sends, delays, holds or breaks off the answer as it asks. The front calls
 * State::serve for this on its own threads, while a test installs routes and reads records from
 * others. One mutex guards the routes, the records and the observer. It is held just to look up,
 * copy or store; handlers and observers run without it, so they may install routes or read the
 * records themselves.
 */
#include "platform/net/FakeServer.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/net/KeptRecords.h"
#include "platform/net/LoopbackFront.h"

namespace platform {
namespace {

// OpenSSL starts, its error strings loaded, on the main thread as a process with a server loads,
// as it did when the server library's header started it: code under test that first used it on a
// worker thread would leave that thread's error state for the sanitizer to report at exit.
const int kOpenSslStarted = OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);

std::string firstValue(const FakeRequest::Params& params, std::string_view name) {
  for (const auto& [key, value] : params) {
    if (key == name) return value;
  }
  return {};
}

}  // namespace

// Once serve has split a multipart body, `body` is empty and its bytes count through the parts
// instead. The decoded query and form repeat bytes already counted, so they are left out.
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

FakeRequest toFakeRequest(FrontRequest& sent) {
  FakeRequest out;
  out.method = std::move(sent.method);
  out.path = std::move(sent.path);
  out.rawQuery = std::move(sent.rawQuery);
  out.query = parseParams(out.rawQuery);
  out.headers = std::move(sent.headers);
  out.body = std::move(sent.body);
  return out;
}

FakeRequest::Params parseParams(std::string_view text) {
  FakeRequest::Params params;
  while (!text.empty()) {
    const size_t amp = text.find('&');
    // Split before decoding, so an encoded "&" or "=" stays inside its value. "a=1&&b=x=y&c" gives
    // ("a", "1"), ("b", "x=y") and ("c", ""): the empty piece is dropped, the first "=" divides,
    // and a name alone gets an empty value.
    const std::string_view pair = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view{} : text.substr(amp + 1);
    if (pair.empty()) continue;
    const size_t eq = pair.find('=');
    const std::string name(pair.substr(0, eq));
    const std::string value(eq == std::string_view::npos ? std::string_view{}
                                                         : pair.substr(eq + 1));
    params.emplace_back(percentDecode(name, true), percentDecode(value, true));
  }
  return params;
}

std::string FakeRequest::queryValue(std::string_view name) const {
  return firstValue(query, name);
}

std::string FakeRequest::formValue(std::string_view name) const {
  return firstValue(form, name);
}

// The pointer reaches into `parts`, so it must not outlive this request or a change to that
// vector.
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
  mutable std::mutex mutex;
  std::map<std::pair<std::string, std::string>, Handler> routes;
  KeptRecords<FakeRequest> requests;
  AnswerObserver answerObserver;
  // Last: its threads call into everything above, and it goes first.
  std::unique_ptr<LoopbackFront> front;

  void serve(FrontRequest& sent, FrontConnection& connection) {
    FakeRequest request = toFakeRequest(sent);
    Handler handler;
    {
      std::lock_guard lock(mutex);
      // The handler is copied out so that it can run after the lock is released, and so that a
      // route replaced meanwhile does not destroy it in mid-call.
      if (auto it = routes.find({request.method, request.path}); it != routes.end()) {
        handler = it->second;
      }
    }
    // Without a route both decoding steps below are skipped, and the record keeps the body as it
    // came.
    const std::string contentType = request.headers.get("Content-Type").value_or("");
    // The front has counted a form's fields toward the bound.
    if (handler && isUrlEncodedFormType(contentType)) request.form = parseParams(request.body);
    if (handler && isMultipartFormType(contentType)) {
      // The parts are the body: it is not kept twice.
      if (const auto boundary = multipartBoundary(contentType)) {
        // The stable sort keeps parts of one name in the order sent: "b", "a" (1), "a" (2) becomes
        // "a" (1), "a" (2), "b", so part("a") finds the first.
        std::vector<FrontPart> parts = splitMultipart(request.body, *boundary);
        // In order of their names, as routes have always found them.
        std::stable_sort(parts.begin(), parts.end(),
                         [](const FrontPart& a, const FrontPart& b) { return a.name < b.name; });
        for (FrontPart& part : parts) {
          request.parts.push_back({std::move(part.name), std::move(part.filename),
                                   std::move(part.contentType), std::move(part.content)});
        }
        // Swapping with a temporary gives the buffer back, where clear() may keep it allocated.
        std::string().swap(request.body);
      }
    }
    {
      std::lock_guard lock(mutex);
      // Recorded before the handler runs, so the handler, and a client that already has its
      // answer, can find this request among the records. It is weighed here because form and parts
      // are now settled.
      requests.add(request, requestBytes(request));
    }
    const FakeResponse answer = handler ? handler(request) : FakeResponse::text("no route", 404);
    AnswerObserver observer;
    {
      std::lock_guard lock(mutex);
      observer = answerObserver;
    }
    if (observer) observer(request, answer);
    // Tested ahead of the delay and hangUp, so neverAnswer wins over both, and delaySeconds then
    // limits the hold instead of postponing an answer.
    if (answer.neverAnswer) {
      connection.holdUntilGone(answer.delaySeconds);
      return;
    }
    if (answer.delaySeconds > 0 && !connection.wait(answer.delaySeconds)) return;
    // A Content-Type among the answer's headers wins over its contentType field. The loop below
    // leaves it out because formatResponse is handed it separately.
    const std::string contentTypeOut =
        answer.headers.get("Content-Type").value_or(answer.contentType);
    HttpHeaders headers;
    for (const auto& [name, value] : answer.headers.fields()) {
      if (!HttpHeaders::sameName(name, "Content-Type")) headers.add(name, value);
    }
    const bool head = request.method == "HEAD";
    if (answer.hangUp) {
      // The head announces a body that never comes, and the connection closes.
      const size_t announced = answer.announcedLength ? answer.announcedLength : answer.body.size();
      // At least 1 byte is announced: with a length of 0 the head alone would be a complete
      // response and the client would see no break. A body "abc" with no announcedLength announces
      // 3.
      connection.send(formatResponse(answer.status, headers, contentTypeOut, {}, true,
                                     std::max<size_t>(announced, 1)));
      return;
    }
    connection.send(formatResponse(answer.status, headers, contentTypeOut, answer.body, head));
  }
};

FakeServer::FakeServer() : state_(std::make_unique<State>()) {
  State* state = state_.get();
  // The callback keeps a bare pointer to the State, which is good for as long as the front exists:
  // the State is on the heap and owns the front.
  state->front = std::make_unique<LoopbackFront>(
      [state](FrontRequest& request, FrontConnection& connection) {
        state->serve(request, connection);
      });
  state->front->setCountsFormFields(true);
}

FakeServer::~FakeServer() {
  // The front goes while the rest of the State is still whole, so a request being served can still
  // take the mutex and reach the routes and records.
  state_->front.reset();
}

void FakeServer::setAnswerObserver(AnswerObserver observer) {
  std::lock_guard lock(state_->mutex);
  state_->answerObserver = std::move(observer);
}

bool FakeServer::isRunning() const {
  return state_->front->isRunning();
}

void FakeServer::setLargestBody(size_t bytes) {
  state_->front->setLargestBody(bytes);
}

size_t FakeServer::largestBody() const {
  return state_->front->largestBody();
}

int FakeServer::port() const {
  return state_->front->port();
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
  // Copied while the lock is still held, since a later add or clear could remove the record `last`
  // points to.
  return last ? *last : FakeRequest{};
}

void FakeServer::clearRequests() {
  std::lock_guard lock(state_->mutex);
  state_->requests.clear();
}

}  // namespace platform
