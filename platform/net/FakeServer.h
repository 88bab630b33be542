// A small HTTP server on 127.0.0.1 for tests: answers with the routes a test installs and
// records every request it receives. It listens on a free port chosen by the system, serves on
// the threads of its loopback front (LoopbackFront.h, where every bound on a request lives), and
// stops when destroyed. Loopback only, by construction. A request body longer than largestBody()
// is refused (413) as soon as it passes it, however it is sent. A form body is decoded, and a
// multipart body split into its parts, only for a request a route takes.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/net/HttpHeaders.h"

namespace platform {

// A request as the server understood it.
struct FakeRequest {
  struct Part {
    std::string name;
    std::string filename;
    std::string contentType;
    std::string content;
  };
  using Params = std::vector<std::pair<std::string, std::string>>;

  std::string method;
  std::string path;      // decoded, without the query
  std::string rawQuery;  // as sent, without the "?"
  Params query;          // decoded query parameters, in order
  HttpHeaders headers;
  std::string body;         // as received (a compressed or multipart body is left as it came)
  Params form;              // decoded fields of an application/x-www-form-urlencoded body
  std::vector<Part> parts;  // a multipart/form-data body's parts by name (`body` then empty)

  // The first value of a query parameter or form field; empty when there is none.
  std::string queryValue(std::string_view name) const;
  std::string formValue(std::string_view name) const;
  const Part* part(std::string_view name) const;
};

struct FakeResponse {
  int status = 200;
  HttpHeaders headers;
  std::string body;
  std::string contentType = "text/plain";
  // How long the server waits before answering (cut short when the server stops).
  double delaySeconds = 0;
  // Sends the status line and the headers announcing the body, then closes the connection
  // without it: a connection dropped halfway, as the client sees it.
  bool hangUp = false;
  // With hangUp: the body length announced, when not the body's own; so a test can announce a
  // huge body without making one.
  size_t announcedLength = 0;
  // Takes the request and never answers it: the connection is held without a word until the
  // client gives up and closes it, the server stops, or delaySeconds pass (0: no limit), and is
  // then closed with nothing on it. A service that is down as its clients meet it: each waits
  // out its own time-out, and none gets an answer after the hold.
  bool neverAnswer = false;

  static FakeResponse text(std::string body, int status = 200);
  // A redirect to `location` with the given 3xx status.
  static FakeResponse redirect(std::string location, int status = 302);
};

// The bytes `request` brought: its method, target, headers, body and parts. What a record made of
// it weighs (KeptRecords.h). Any thread.
size_t requestBytes(const FakeRequest& request);

struct FrontRequest;
// The request the loopback front read, as a FakeRequest: its body taken out of `sent`, its query
// decoded; its form and parts left for the caller to read where it takes them. Any thread.
FakeRequest toFakeRequest(FrontRequest& sent);

// Splits "a=1&b=2" (a query or a form body) into pairs decoded as forms are ("+" is a space),
// keeping their order. Any thread.
FakeRequest::Params parseParams(std::string_view text);

class FakeServer {
 public:
  using Handler = std::function<FakeResponse(const FakeRequest&)>;
  using AnswerObserver = std::function<void(const FakeRequest&, const FakeResponse&)>;

  // The longest request body a server takes unless told otherwise, counted as it arrives, chunked
  // or not, after any unpacking: far above anything the app uploads, so that a client cannot
  // make a server, or a peer program built on one, hold as much as it likes.
  static constexpr size_t kLargestBody = 16 * 1024 * 1024;

  // Starts listening at once. When no port could be bound, isRunning() is false.
  FakeServer();
  // Stops accepting, cuts short any delayed answer, and waits for the server threads.
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  bool isRunning() const;
  int port() const;
  // The longest body taken from now on; kLargestBody unless set. Any thread.
  void setLargestBody(size_t bytes);
  size_t largestBody() const;
  // "http://127.0.0.1:<port>", without a trailing slash.
  std::string baseUrl() const;
  // baseUrl() + path; `path` starts with "/".
  std::string url(std::string_view path) const;

  // Answers requests of `method` ("GET", "POST", ...) for exactly `path` (no query) with
  // `handler`, which runs on a server thread. A later route for the same method and path
  // replaces the earlier one. Requests no route matches get 404. Any thread.
  void route(std::string method, std::string path, Handler handler);

  // Called on the server thread with each request and the answer it gets (the 404 of a request
  // no route matches too) as soon as the answer is made, before a delayed answer's wait, so that
  // a held request shows while it is held; empty stops it. For tools that print what they
  // answer. Any thread.
  void setAnswerObserver(AnswerObserver observer);

  // Every request received so far, in order of arrival, as many as the process keeps
  // (KeptRecords.h). Any thread.
  std::vector<FakeRequest> requests() const;
  size_t requestCount() const;
  // The last request received for `path`, or an empty request (empty method) when none.
  FakeRequest lastRequest(std::string_view path) const;
  void clearRequests();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
