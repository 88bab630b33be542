/*
 * Gathers the head, bytes and error of one HTTP exchange and turns its ending into a single call
 * on the task's delegate. A whole answer enters through deliver, which replays it as the separate
 * events; each ending event marks the exchange done and goes through report. The collected members
 * must be filled before report runs, because it builds the response from them. It also gives up
 * the two owning pointers, so a later ending reaches nobody.
 */
#include "sdk/wendle/WendleConnectionDelegate.h"

#include <fmt/core.h>

#include <utility>

#include "sdk/wendle/WendleHttpAsyncTask.h"
#include "sdk/wendle/WendleNetworkUtil.h"
#include "sdk/wendle/WendleUtil.h"

namespace tidora {

namespace {

constexpr const char* kUrlErrorDomain = "NSURLErrorDomain";

}  // namespace

WendleConnectionDelegate::WendleConnectionDelegate(
    std::shared_ptr<WendleHttpAsyncTaskDelegate> taskDelegate,
    std::shared_ptr<WendleHttpAsyncTask> task)
    : taskDelegate_(std::move(taskDelegate)), task_(std::move(task)) {}

void WendleConnectionDelegate::didReceiveResponse(WendleURLResponse head) {
  WendleUtil::log(
      WendleUtil::kLevel2,
      fmt::format("Wendle: HTTP connection delegate received response[{}]", head.statusCode));
  response_ = std::move(head);
}

void WendleConnectionDelegate::didReceiveData(std::span<const uint8_t> bytes) {
  body_.insert(body_.end(), bytes.begin(), bytes.end());
}

void WendleConnectionDelegate::didFinishLoading() {
  done_ = true;
  // Without a head the status counts as 0, which is outside 2xx, so an exchange that ends with no
  // response is a failure. A 204 succeeds; a 304 fails and leaves "HTTP status 304" as the last
  // error.
  const int32_t status = response_ ? response_->statusCode : 0;
  if (status >= 200 && status < 300) {
    WendleNetworkUtil::setLastNetworkOperationError(std::nullopt);
    report(Outcome::kSuccessful);
    return;
  }
  WendleNetworkUtil::setLastNetworkOperationError(WendleErrorObject{
      kFailedToLoadDomain, kFailedToLoadCode, fmt::format("HTTP status {}", status), {}});
  report(Outcome::kFailed);
}

void WendleConnectionDelegate::didFailWithError(WendleErrorObject error) {
  // Copied here because the parameter is moved away two lines below, and set before the report so
  // that the response carries the error.
  error_ = error;
  done_ = true;
  WendleNetworkUtil::setLastNetworkOperationError(std::move(error));
  report(Outcome::kFailed);
}

void WendleConnectionDelegate::didCancelAuthenticationChallenge() {
  done_ = true;
  // The outcome is a failure, yet the last network error is cleared instead of set, and error_ is
  // left as it was.
  WendleNetworkUtil::setLastNetworkOperationError(std::nullopt);
  report(Outcome::kFailed);
}

void WendleConnectionDelegate::connectionCanceled() {
  done_ = true;
  report(Outcome::kCancelled);
}

void WendleConnectionDelegate::deliver(const platform::HttpResponse& response) {
  // A transfer that broke after its status line still heard a head: the response keeps its
  // status, as the phone's did when a body was cut short.
  if (response.statusCode != 0) {
    didReceiveResponse(WendleURLResponse{response.statusCode, response.headers});
    didReceiveData(response.body);
  }
  if (response.ok()) {
    didFinishLoading();
  } else {
    // With a status of 200 and a broken transfer, the delegate hears one failure whose response
    // holds the status, the bytes that came and the mapped error.
    didFailWithError(transportError(response));
  }
}

WendleHTTPResponse WendleConnectionDelegate::constructResponse() const {
  return WendleHTTPResponse(response_, body_, error_);
}

WendleErrorObject WendleConnectionDelegate::transportError(const platform::HttpResponse& response) {
  struct Mapped {
    int64_t code;
    const char* description;
  };
  // None and Other keep this default, so an unclassified failure still has a code, -1, and a
  // description.
  Mapped mapped{-1, "An unknown error occurred."};
  switch (response.error) {
    case platform::HttpError::Timeout:
      mapped = {-1001, "The request timed out."};
      break;
    case platform::HttpError::ConnectionLost:
      mapped = {-1005, "The network connection was lost."};
      break;
    case platform::HttpError::CannotConnect:
      mapped = {-1004, "Could not connect to the server."};
      break;
    case platform::HttpError::NotConnected:
      mapped = {-1009, "The Internet connection appears to be offline."};
      break;
    case platform::HttpError::Dns:
      mapped = {-1003, "A server with the specified hostname could not be found."};
      break;
    case platform::HttpError::Cancelled:
      mapped = {-999, "cancelled"};
      break;
    case platform::HttpError::TooManyRedirects:
      mapped = {-1007, "too many HTTP redirects"};
      break;
    case platform::HttpError::TooLarge:
      mapped = {-1103, "resource exceeds maximum size"};
      break;
    case platform::HttpError::None:
    case platform::HttpError::Other:
      break;
  }
  // The description is the fixed text chosen above; the client's own message travels separately
  // under "detail".
  return WendleErrorObject{kUrlErrorDomain, mapped.code, mapped.description,
                           platform::Value::Dictionary{{"detail", response.errorMessage}}};
}

void WendleConnectionDelegate::report(Outcome outcome) {
  // The report is the end of the exchange: the task and its delegate go with it unless their
  // owners keep them.
  const auto task = std::move(task_);
  // Moving empties both members, so a second ending event stops at the check below. The locals
  // keep the task and its delegate alive until the callback has returned.
  const auto delegate = std::move(taskDelegate_);
  if (!task || !delegate) return;
  const WendleHTTPResponse response = constructResponse();
  switch (outcome) {
    case Outcome::kSuccessful:
      delegate->requestSuccessful(*task, response);
      break;
    case Outcome::kFailed:
      delegate->requestDidFail(*task, response);
      break;
    case Outcome::kCancelled:
      delegate->requestDidCancel(*task, response);
      break;
  }
}

}  // namespace tidora
