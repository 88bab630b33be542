// The SDK's one network client: runs one request and reports its outcome once, on the main
// loop, as the response, the body and an error in the URL-loading domain. Redirects are
// followed, nothing is cached, and a failure is never retried here (the dispatcher decides).
//
// Made and cancelled on the main thread. Identities held by std::shared_ptr: make them with
// create().
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/net/HttpClient.h"
#include "sdk/analytics/MAIError.h"

namespace tidora {

class MAIURLConnection : public std::enable_shared_from_this<MAIURLConnection> {
 public:
  static constexpr const char* kURLErrorDomain = "NSURLErrorDomain";

  // response: the last response (nullopt when none came); body: what it carried (nullopt when
  // none came); error: why the request failed (nullopt on an answer of any status).
  using CompletionHandler = std::function<void(
      const std::optional<platform::HttpResponse>& response,
      const std::optional<platform::Data>& body, const std::optional<MAIError>& error)>;

  // Starts `request` on `client` at once. The handler runs once on the main loop unless the
  // connection is cancelled first; the request holds the connection until then.
  static std::shared_ptr<MAIURLConnection> create(
      platform::HttpRequest request, CompletionHandler handler,
      platform::HttpClient& client = platform::HttpClient::shared());
  MAIURLConnection(const MAIURLConnection&) = delete;
  MAIURLConnection& operator=(const MAIURLConnection&) = delete;

  // Stops the request; the handler is never called. Main thread.
  void cancel();
  // True until the request has finished, failed or been cancelled.
  bool isRunning() const { return task_ != nullptr; }
  const platform::HttpRequest& request() const { return request_; }

  // The phone's URL-loading code of a transport failure: -1001 timed out, -1003 host not found,
  // -1004 cannot connect, -1005 connection lost, -1009 not connected, -1007 too many redirects,
  // -999 cancelled, -1 anything else; 0 for none.
  static int urlErrorCode(platform::HttpError error);

 private:
  MAIURLConnection(platform::HttpRequest request, CompletionHandler handler);
  void finish(platform::HttpResponse response);

  const platform::HttpRequest request_;
  CompletionHandler handler_;
  std::shared_ptr<platform::HttpTask> task_;
};

}  // namespace tidora
