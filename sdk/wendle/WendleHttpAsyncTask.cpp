/*
 * Turns a URL, a body and header fields into a request, wraps it in a task and starts it on the
 * platform's HTTP client. The get and post forms all lead to the longest sendMethod, so defaults
 * and logging sit in one place. At the start the caller's delegate passes from the task to a
 * connection delegate, which receives the response. The rest joins and splits query strings and
 * puts URLs together, without any escaping.
 */
#include "sdk/wendle/WendleHttpAsyncTask.h"

#include <fmt/core.h>

#include <utility>

#include "sdk/wendle/WendleConnectionDelegate.h"
#include "sdk/wendle/WendleUtil.h"

namespace tidora {

std::shared_ptr<WendleHttpAsyncTask> WendleHttpAsyncTask::get(
    const std::string& url, std::shared_ptr<WendleHttpAsyncTaskDelegate> delegate) {
  return get(url, std::nullopt, std::move(delegate));
}

std::shared_ptr<WendleHttpAsyncTask> WendleHttpAsyncTask::get(
    const std::string& url, const std::optional<HeaderFields>& headerFields,
    std::shared_ptr<WendleHttpAsyncTaskDelegate> delegate) {
  return sendMethod("GET", url, std::nullopt, headerFields, std::move(delegate));
}

std::shared_ptr<WendleHttpAsyncTask> WendleHttpAsyncTask::post(
    const std::string& url, std::optional<platform::Data> body,
    std::shared_ptr<WendleHttpAsyncTaskDelegate> delegate) {
  return post(url, std::move(body), std::nullopt, std::move(delegate));
}

std::shared_ptr<WendleHttpAsyncTask> WendleHttpAsyncTask::post(
    const std::string& url, std::optional<platform::Data> body,
    const std::optional<HeaderFields>& headerFields,
    std::shared_ptr<WendleHttpAsyncTaskDelegate> delegate) {
  return sendMethod("POST", url, std::move(body), headerFields, std::move(delegate));
}

std::shared_ptr<WendleHttpAsyncTask> WendleHttpAsyncTask::sendMethod(
    const std::string& method, const std::string& url, std::optional<platform::Data> body,
    const std::optional<HeaderFields>& headerFields,
    std::shared_ptr<WendleHttpAsyncTaskDelegate> delegate, bool startImmediately) {
  return sendMethod(method, url, std::move(body), headerFields, kDefaultTimeoutSeconds,
                    kReloadIgnoringLocalAndRemoteCacheData, std::move(delegate), startImmediately);
}

// The fraction of timeoutInterval is cut off, not rounded: 2.9 goes out as 2 seconds and 0.5 as 0.
std::shared_ptr<WendleHttpAsyncTask> WendleHttpAsyncTask::sendMethod(
    const std::string& method, const std::string& url, std::optional<platform::Data> body,
    const std::optional<HeaderFields>& headerFields, double timeoutInterval, int cachePolicy,
    std::shared_ptr<WendleHttpAsyncTaskDelegate> delegate, bool startImmediately) {
  WendleUtil::log(WendleUtil::kLevel3, fmt::format("Wendle: {}: {}", method, url));
  platform::HttpRequest request;
  request.method = method;
  request.url = url;
  // The time-out goes through a whole number of seconds first.
  request.timeoutSeconds = static_cast<double>(static_cast<int64_t>(timeoutInterval));
  request.redirectPolicy = platform::RedirectPolicy::Follow;
  if (headerFields) {
    for (const auto& [name, value] : *headerFields) request.headers.set(name, value);
  }
  if (body) {
    request.body = std::move(*body);
    // The caller's fields are already set by now, so a Content-Type of theirs is kept. The test is
    // for a body being present, so an empty one gets the form type too.
    if (!request.headers.contains("Content-Type")) {
      request.headers.set("Content-Type", "application/x-www-form-urlencoded");
    }
  }
  // The constructor is private, which rules out make_shared. The task must be owned by a
  // shared_ptr before it starts, because startInRunLoop calls shared_from_this.
  auto task = std::shared_ptr<WendleHttpAsyncTask>(
      new WendleHttpAsyncTask(std::move(request), cachePolicy, std::move(delegate)));
  // With startImmediately false nothing else holds the task: the caller must keep it and call
  // startInRunLoop.
  if (startImmediately) task->startInRunLoop(platform::RunLoop::main());
  return task;
}

// The cache policy is kept beside the request for cachePolicy() to answer; it is not written into
// the request.
WendleHttpAsyncTask::WendleHttpAsyncTask(platform::HttpRequest request, int cachePolicy,
                                         std::shared_ptr<WendleHttpAsyncTaskDelegate> delegate)
    : request_(std::move(request)), cachePolicy_(cachePolicy), delegate_(std::move(delegate)) {}

WendleHttpAsyncTask::~WendleHttpAsyncTask() {
  backgroundTask_ = kInvalidBackgroundTask;
}

void WendleHttpAsyncTask::startInRunLoop(platform::RunLoop& runLoop) {
  // The first start moved delegate_ away, so going on would build a connection delegate around
  // null. connection_ is not cleared by a cancel, so a cancelled task cannot be started again.
  if (connection_) return;
  // The connection owns the delegate until it finishes; the delegate owns this task.
  auto connectionDelegate =
      std::make_shared<WendleConnectionDelegate>(std::move(delegate_), shared_from_this());
  // The callback shares ownership of the connection delegate and, through it, of this task, so
  // both live at least as long as the client keeps the callback. request_ is not moved from, so
  // request() still answers after the start.
  connection_ = platform::HttpClient::shared().start(
      request_, [connectionDelegate](platform::HttpResponse response) {
        connectionDelegate->deliver(response);
      });
}

void WendleHttpAsyncTask::cancelTask() {
  // Before the start there is nothing to cancel and nothing is remembered, so a later
  // startInRunLoop still sends the request.
  if (connection_) connection_->cancel();
}

std::string WendleHttpAsyncTask::queryDictionaryToString(const QueryDictionary& query) {
  std::string text;
  for (const auto& [key, value] : query) {
    // Each entry adds at least "=", so the text is empty only before the first one and the "&"
    // lands strictly between entries. For a=1 and b=2 the result is "a=1&b=2"; an empty dictionary
    // gives "".
    if (!text.empty()) text += '&';
    text += key + "=" + value;
  }
  return text;
}

// The helper takes a whole URL, so a "?" is put in front to make the bare query its parameter
// part. The dereference relies on the helper giving a dictionary for such text.
WendleHttpAsyncTask::QueryDictionary WendleHttpAsyncTask::stringToQueryDictionary(
    std::string_view query) {
  // The same pieces as the key-value part of a URL.
  return *WendleUtil::createParamKeysDictFromUrlParams("?" + std::string(query));
}

// The slash and the question mark are added here, so the path and the query must come without
// them: the path "a" gives "/a", but "/a" gives "//a". A missing host leaves its place empty.
std::string WendleHttpAsyncTask::urlWithProtocol(const std::optional<std::string>& protocol,
                                                 const std::optional<std::string>& host, int port,
                                                 const std::optional<std::string>& path,
                                                 const std::optional<std::string>& query) {
  std::string url = protocol.value_or("http") + "://";
  if (host) url += *host;
  // Only 80 counts as a default, whatever the protocol, so 443 is written out as ":443" even for
  // https.
  if (port != 0 && port != 80) url += fmt::format(":{}", port);
  if (path) url += "/" + *path;
  if (query) url += "?" + *query;
  return url;
}

std::string WendleHttpAsyncTask::urlWithProtocol(const std::optional<std::string>& protocol,
                                                 const std::optional<std::string>& host, int port,
                                                 const std::optional<std::string>& path,
                                                 const QueryDictionary& query) {
  // The explicit optional selects the overload that takes the query as text. The query is always
  // present this way, so an empty dictionary still leaves a "?" at the end of the URL.
  return urlWithProtocol(protocol, host, port, path,
                         std::optional<std::string>(queryDictionaryToString(query)));
}

}  // namespace tidora
