// The HTTP server under the services played on loopback that read uploads themselves, on the
// loopback front (LoopbackFront.h) as every peer is. FakeServer splits a multipart/form-data body
// into parts leniently (a body with several closing delimiters passes) and keeps no bytes of it.
// This one hands every request to one function with its body whole and the Content-Type it came
// with, so a service can read an upload strictly (readStrictMultipart) and refuse a malformed one.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/net/FakeServer.h"

namespace platform {

class WholeBodyServer {
 public:
  // What answers each GET and POST: the request with its query, headers, body and (for a form)
  // its fields decoded; a form whose fields would take more than the bound is refused (413) as
  // it arrives. Runs on the server's threads, several at once.
  using Handler = std::function<FakeResponse(const FakeRequest& request)>;

  // The longest body a request may bring, as FakeServer's: counted as it arrives, chunked or not,
  // after any unpacking, and refused (413) as soon as it passes the bound, so a client cannot
  // make the server hold as much as it likes. Far above any picture a share posts.
  static constexpr size_t kLargestBody = FakeServer::kLargestBody;

  // Listening on 127.0.0.1 at `port` (0: a free one) once this returns; isRunning() says whether
  // binding worked.
  explicit WholeBodyServer(Handler handler, int port = 0);
  // Stops the server and waits for its threads: the handler is not called after this.
  ~WholeBodyServer();
  // Stops serving and waits for the requests under way to be answered, so that whoever owns the
  // server may end the objects their handlers use. Calling it again does nothing.
  void stop();
  WholeBodyServer(const WholeBodyServer&) = delete;
  WholeBodyServer& operator=(const WholeBodyServer&) = delete;

  bool isRunning() const;
  // The longest body taken from now on; kLargestBody unless set. Any thread.
  void setLargestBody(size_t bytes);
  // The port bound; -1 when binding failed.
  int port() const;
  // "http://127.0.0.1:PORT".
  std::string baseUrl() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
