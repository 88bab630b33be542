// The SDK's small asynchronous HTTP layer. A task builds one request (20-second time-out, no
// caches, no cookies, redirects followed) and owns its connection on the platform's HTTP client;
// its WendleConnectionDelegate collects the answer and reports one outcome to the task's
// delegate: successful for a 2xx status, failed for any other status or a transport error,
// cancelled only when the delegate is told so. Every report runs on the main run loop. A task
// stays alive while its request runs, even when its caller drops it.
//
// Also the SDK's URL helpers: query strings both ways and URLs from their parts.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequest.h"
#include "sdk/wendle/WendleHTTPResponse.h"

namespace tidora {

class WendleHttpAsyncTask;

// Hears a task's outcome, on the main run loop. A delegate overrides the outcomes it cares
// about; the others are not reported to it.
class WendleHttpAsyncTaskDelegate {
 public:
  virtual ~WendleHttpAsyncTaskDelegate() = default;
  virtual void requestSuccessful(WendleHttpAsyncTask& task, const WendleHTTPResponse& response) {}
  virtual void requestDidFail(WendleHttpAsyncTask& task, const WendleHTTPResponse& response) {}
  virtual void requestDidCancel(WendleHttpAsyncTask& task, const WendleHTTPResponse& response) {}
};

class WendleHttpAsyncTask : public std::enable_shared_from_this<WendleHttpAsyncTask> {
 public:
  using HeaderFields = std::map<std::string, std::string>;
  using QueryDictionary = std::map<std::string, std::string>;

  // The platform's policy that reloads while ignoring local and remote cache data.
  static constexpr int kReloadIgnoringLocalAndRemoteCacheData = 4;
  static constexpr double kDefaultTimeoutSeconds = 20;
  // A background-task identifier that names none.
  static constexpr uint32_t kInvalidBackgroundTask = 0;

  // A GET or POST of `url`, started at once. Main thread for the tasks that start at once.
  static std::shared_ptr<WendleHttpAsyncTask> get(
      const std::string& url, std::shared_ptr<WendleHttpAsyncTaskDelegate> delegate);
  static std::shared_ptr<WendleHttpAsyncTask> get(
      const std::string& url, const std::optional<HeaderFields>& headerFields,
      std::shared_ptr<WendleHttpAsyncTaskDelegate> delegate);
  static std::shared_ptr<WendleHttpAsyncTask> post(
      const std::string& url, std::optional<platform::Data> body,
      std::shared_ptr<WendleHttpAsyncTaskDelegate> delegate);
  static std::shared_ptr<WendleHttpAsyncTask> post(
      const std::string& url, std::optional<platform::Data> body,
      const std::optional<HeaderFields>& headerFields,
      std::shared_ptr<WendleHttpAsyncTaskDelegate> delegate);
  // Any method, with the 20-second time-out and no caches.
  static std::shared_ptr<WendleHttpAsyncTask> sendMethod(
      const std::string& method, const std::string& url, std::optional<platform::Data> body,
      const std::optional<HeaderFields>& headerFields,
      std::shared_ptr<WendleHttpAsyncTaskDelegate> delegate, bool startImmediately = true);
  // Builds the request (fields replace one another by name; a body without a Content-Type
  // goes as a form, as the phone's loader sent it), logs it (level 3), and starts it on the main
  // run loop when `startImmediately`. The time-out counts whole seconds.
  static std::shared_ptr<WendleHttpAsyncTask> sendMethod(
      const std::string& method, const std::string& url, std::optional<platform::Data> body,
      const std::optional<HeaderFields>& headerFields, double timeoutInterval, int cachePolicy,
      std::shared_ptr<WendleHttpAsyncTaskDelegate> delegate, bool startImmediately);

  ~WendleHttpAsyncTask();
  WendleHttpAsyncTask(const WendleHttpAsyncTask&) = delete;
  WendleHttpAsyncTask& operator=(const WendleHttpAsyncTask&) = delete;

  // Starts the connection; its reports come on `runLoop`, which must be the main one (the only
  // loop the platform's client answers on). A second start does nothing. Main thread.
  void startInRunLoop(platform::RunLoop& runLoop);
  // Cancels the connection; no outcome is reported. Main thread.
  void cancelTask();

  // The request as it goes out.
  const platform::HttpRequest& request() const { return request_; }
  int cachePolicy() const { return cachePolicy_; }

  // The caller's label (the sender keeps its block identifier here) and extra values.
  const std::string& tag() const { return tag_; }
  void setTag(std::string tag) { tag_ = std::move(tag); }
  platform::Value& taskParams() { return taskParams_; }
  uint32_t backgroundTask() const { return backgroundTask_; }

  // Every entry as "key=value" joined with "&", in the dictionary's order; nothing escaped.
  static std::string queryDictionaryToString(const QueryDictionary& query);
  // Pieces between "&": "k=v" maps k to v (text after a second "=" dropped), a piece without
  // "=" maps its text to "".
  static QueryDictionary stringToQueryDictionary(std::string_view query);
  // "<protocol or http>://" + host + ":<port>" (not for 0 or 80) + "/<path>" + "?<query>", each
  // part only when given.
  static std::string urlWithProtocol(const std::optional<std::string>& protocol,
                                     const std::optional<std::string>& host, int port,
                                     const std::optional<std::string>& path,
                                     const std::optional<std::string>& query);
  static std::string urlWithProtocol(const std::optional<std::string>& protocol,
                                     const std::optional<std::string>& host, int port,
                                     const std::optional<std::string>& path,
                                     const QueryDictionary& query);

 private:
  WendleHttpAsyncTask(platform::HttpRequest request, int cachePolicy,
                      std::shared_ptr<WendleHttpAsyncTaskDelegate> delegate);

  platform::HttpRequest request_;
  const int cachePolicy_;
  std::shared_ptr<WendleHttpAsyncTaskDelegate> delegate_;  // handed to the connection at start
  std::shared_ptr<platform::HttpTask> connection_;
  std::string tag_;
  platform::Value taskParams_ = platform::Value::Dictionary{};
  uint32_t backgroundTask_ = kInvalidBackgroundTask;
};

}  // namespace tidora
