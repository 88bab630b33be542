/*
 * Wraps one HTTP request so that its handler is called at most once. create() starts the request
 * with a completion that owns the connection, and finish() turns the transport's response into the
 * handler's three arguments. task_ and handler_ carry the state: both are cleared by finish() and
 * by cancel(), whichever comes first.
 */
#include "sdk/analytics/MAIURLConnection.h"

namespace tidora {

MAIURLConnection::MAIURLConnection(platform::HttpRequest request, CompletionHandler handler)
    : request_(std::move(request)), handler_(std::move(handler)) {}

std::shared_ptr<MAIURLConnection> MAIURLConnection::create(platform::HttpRequest request,
                                                           CompletionHandler handler,
                                                           platform::HttpClient& client) {
  // task_ is assigned when start() returns, while finish() clears it, so the completion has to run
  // later than this statement for isRunning() to end up false.
  std::shared_ptr<MAIURLConnection> connection(
      new MAIURLConnection(std::move(request), std::move(handler)));
  // The completion holds the connection alive until it has reported.
  connection->task_ = client.start(connection->request_, [connection](platform::HttpResponse r) {
    connection->finish(std::move(r));
  });
  return connection;
}

void MAIURLConnection::cancel() {
  if (!task_) return;
  task_->cancel();
  task_.reset();
  // Dropping the handler releases what it captured, and a completion that still arrives finds none
  // and returns silently.
  handler_ = nullptr;
}

void MAIURLConnection::finish(platform::HttpResponse response) {
  task_.reset();
  // The handler is moved to a local before it runs, so a cancel() from inside it cannot destroy
  // the function being executed. By then isRunning() already answers false.
  CompletionHandler handler = std::move(handler_);
  handler_ = nullptr;
  if (!handler) return;
  if (response.ok()) {
    platform::Data body = response.body;
    handler(response, std::move(body), std::nullopt);
    return;
  }
  // Copies the message out first, since response may be moved away below.
  const MAIError error{
      kURLErrorDomain, urlErrorCode(response.error), response.errorMessage, {}, {}};
  std::optional<platform::HttpResponse> partial;
  std::optional<platform::Data> body;
  // Status 0 means that no response came. A timeout with status 0 gives no response, no body and
  // -1001; a connection lost after a 200 gives the response, the body it carried and -1005.
  if (response.statusCode != 0) {
    body = response.body;
    partial = std::move(response);
  }
  handler(partial, body, error);
}

int MAIURLConnection::urlErrorCode(platform::HttpError error) {
  switch (error) {
    case platform::HttpError::None:
      return 0;
    case platform::HttpError::Timeout:
      return -1001;
    case platform::HttpError::Dns:
      return -1003;
    case platform::HttpError::CannotConnect:
      return -1004;
    case platform::HttpError::ConnectionLost:
      return -1005;
    case platform::HttpError::NotConnected:
      return -1009;
    case platform::HttpError::TooManyRedirects:
      return -1007;
    case platform::HttpError::TooLarge:
      return -1103;
    case platform::HttpError::Cancelled:
      return -999;
    case platform::HttpError::Other:
      return -1;
  }
  // Reached only by a value outside the enumerators above, which then counts as Other.
  return -1;
}

}  // namespace tidora
