/*
 * Puts a loopback HTTP front before a single handler function. The lambda given to the front turns
 * a GET, HEAD or POST into a FakeRequest, decodes a URL-encoded body into its fields and sends the
 * handler's answer back on the same connection. The front lives from the constructor until stop();
 * the other methods ask it for their answers and fall back to fixed ones once it is gone.
 */
#include "tools/peers/WholeBodyServer.h"

#include <utility>

#include "platform/net/LoopbackFront.h"

namespace platform {

struct WholeBodyServer::Impl {
  std::unique_ptr<LoopbackFront> front;
};

WholeBodyServer::WholeBodyServer(Handler handler, int port) : impl_(std::make_unique<Impl>()) {
  impl_->front = std::make_unique<LoopbackFront>(
      [handler = std::move(handler)](FrontRequest& sent, FrontConnection& connection) {
        // The services answer GET and POST (HEAD as a GET); any other method finds no route.
        if (sent.method != "GET" && sent.method != "HEAD" && sent.method != "POST") {
          connection.send(formatResponse(404, {}, "text/plain", "", sent.method == "HEAD"));
          return;
        }
        FakeRequest request = toFakeRequest(sent);
        // The front has counted the form's fields toward the bound.
        if (isUrlEncodedFormType(request.headers.get("Content-Type").value_or(""))) {
          request.form = parseParams(request.body);
        }
        const FakeResponse answer = handler(request);
        connection.send(formatResponse(answer.status, answer.headers, answer.contentType,
                                       answer.body, request.method == "HEAD"));
      },
      port);
  impl_->front->setCountsFormFields(true);
}

WholeBodyServer::~WholeBodyServer() {
  stop();
}

void WholeBodyServer::stop() {
  // A null front marks the stopped server: port() then gives -1 and setLargestBody() does nothing.
  impl_->front.reset();
}

bool WholeBodyServer::isRunning() const {
  return impl_->front && impl_->front->isRunning();
}

void WholeBodyServer::setLargestBody(size_t bytes) {
  if (impl_->front) impl_->front->setLargestBody(bytes);
}

int WholeBodyServer::port() const {
  return impl_->front ? impl_->front->port() : -1;
}

std::string WholeBodyServer::baseUrl() const {
  return "http://127.0.0.1:" + std::to_string(port());
}

}  // namespace platform
