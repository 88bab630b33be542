// What a WendleHttpAsyncTask's connection tells as its request runs: the response head, the
// body's bytes, the end or a failure. The delegate collects them, records the last network
// error (cleared on success), and reports one outcome to the task's delegate with the task and
// a WendleHTTPResponse made from what it collected. It owns the task and the task's delegate,
// and the connection owns it until it finishes, so nothing goes while the request runs.
//
// Main thread: every event comes from the main run loop.
#pragma once

#include <memory>
#include <optional>
#include <span>

#include "platform/foundation/Value.h"
#include "platform/net/HttpResponse.h"
#include "sdk/wendle/WendleErrorObject.h"
#include "sdk/wendle/WendleHTTPResponse.h"

namespace tidora {

class WendleHttpAsyncTask;
class WendleHttpAsyncTaskDelegate;

class WendleConnectionDelegate {
 public:
  // The domain and code of the error that a status outside 2xx leaves as the last one.
  static constexpr const char* kFailedToLoadDomain = "Failed to load url";
  static constexpr int64_t kFailedToLoadCode = 4;

  WendleConnectionDelegate(std::shared_ptr<WendleHttpAsyncTaskDelegate> taskDelegate,
                           std::shared_ptr<WendleHttpAsyncTask> task);
  WendleConnectionDelegate(const WendleConnectionDelegate&) = delete;
  WendleConnectionDelegate& operator=(const WendleConnectionDelegate&) = delete;

  // The connection's events.
  void didReceiveResponse(WendleURLResponse head);
  void didReceiveData(std::span<const uint8_t> bytes);
  void didFinishLoading();
  void didFailWithError(WendleErrorObject error);
  void didCancelAuthenticationChallenge();
  // Reports a cancel; nothing in the SDK calls it.
  void connectionCanceled();

  // Plays a whole answer of the platform's client as the events above: the head when a status
  // arrived, its body, then the end or the failure.
  void deliver(const platform::HttpResponse& response);

  // A response from the head, body and error collected so far.
  WendleHTTPResponse constructResponse() const;
  bool isDone() const { return done_; }

  // The error the phone's loader gave for each transport failure (NSURLErrorDomain codes).
  static WendleErrorObject transportError(const platform::HttpResponse& response);

 private:
  enum class Outcome { kSuccessful, kFailed, kCancelled };
  void report(Outcome outcome);

  platform::Data body_;
  std::optional<WendleURLResponse> response_;
  std::optional<WendleErrorObject> error_;
  bool done_ = false;
  std::shared_ptr<WendleHttpAsyncTaskDelegate> taskDelegate_;
  std::shared_ptr<WendleHttpAsyncTask> task_;
};

}  // namespace tidora
