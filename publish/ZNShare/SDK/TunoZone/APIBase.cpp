/*
 * Carries one API call from its parameters to its answer. initWithTarget() stores the callback and
 * takes a sequence number, openUrl() adds the common parameters and connects a request that points
 * back at the call, and that request later reports through one of the two delegate methods. Both
 * build an APIResponse stamped with the call's number and hand it to deliver(). The counter behind
 * the numbers is shared by the process and has no lock, so calls must be made on one thread.
 */
#include "publish/ZNShare/SDK/TunoZone/APIBase.h"

#include <optional>
#include <string>
#include <utility>

#include "platform/foundation/SystemLog.h"

namespace tidora {
namespace {

// Returned by reference so that it can be both advanced and reset: the first call takes 1000 and
// leaves 1001 for the next.
int32_t& nextAPISeq() {
  static int32_t next = APIBase::kFirstSeq;
  return next;
}

// What an answer that is no object with content was instead (APIResponse::kAnswerFormKey), from
// what the request read of it: `result` as requestDidLoad has it, `text` the body as text.
const char* answerForm(const platform::Value& result, const std::optional<std::string>& text) {
  if (result.isArray()) return APIResponse::kAnswerArray;
  // A dictionary that gets here is empty, since requestDidLoad() asks for the form only after
  // ruling out one with keys.
  if (result.isDictionary()) return APIResponse::kAnswerEmptyObject;
  if (!text) return APIResponse::kAnswerUnreadable;
  if (text->find_first_not_of(" \t\r\n") == std::string::npos) return APIResponse::kAnswerEmpty;
  return APIResponse::kAnswerNotJson;
}

}  // namespace

std::shared_ptr<APIBase> APIBase::initWithTarget(Selector selector, std::string httpMethod) {
  std::shared_ptr<APIBase> call(new APIBase());
  call->selector_ = std::move(selector);
  call->httpMethod_ = std::move(httpMethod);
  call->seq_ = nextAPISeq()++;
  return call;
}

void APIBase::resetSequenceForTesting() {
  nextAPISeq() = kFirstSeq;
}

std::shared_ptr<PennonRequest> APIBase::openUrl(std::string url, std::string token,
                                                std::string openid, std::string appid,
                                                PennonParams params) {
  params.set("format", "json");
  params.set("oauth_consumer_key", std::move(appid));
  params.set("access_token", std::move(token));
  params.set("openid", std::move(openid));
  if (request_) request_->disconnect();
  // The request gets a weak pointer to the call, because the call owns the request and a strong
  // one back would keep both alive.
  request_ = PennonRequest::getRequestWithParams(std::move(params), httpMethod_,
                                                 weak_from_this(), std::move(url));
  request_->connect();
  return request_;
}

void APIBase::requestDidFailWithError(PennonRequest&, const platform::Error& error) {
  APIResponse response;
  response.retCode = 1;
  response.seq = seq_;
  response.errorMsg = PennonRequest::localizedDescription(error);
  response.errorCode = error.code;
  response.errorDomain = error.domain;
  response.error = error;
  deliver(response);
}

void APIBase::requestDidLoad(PennonRequest& request, const platform::Value& result,
                             const platform::Data& data) {
  APIResponse response;
  response.seq = seq_;
  // Decoded ahead of the branch, so that the bad-content failure carries the raw text as well.
  response.message = PennonRequest::decodeBody(data);
  if (result.isDictionary() && result.size() > 0) {
    response.retCode = 0;
    response.jsonResponse = result;
  } else {
    if (result.isDictionary()) platform::SystemLog::write("received didLoad error");
    response.retCode = 1;
    response.errorMsg = APIResponse::kBadContentMessage;
    response.error =
        platform::Error("", 0,
                        platform::Value::Dictionary{
                            {"NSLocalizedDescription", response.errorMsg},
                            {"NSErrorFailingURLStringKey", request.url()},
                            {APIResponse::kAnswerFormKey, answerForm(result, response.message)}});
  }
  deliver(response);
}

void APIBase::deliver(const APIResponse& response) {
  // The call may be let go of by the callback: hold it until the callback returns.
  auto self = shared_from_this();
  if (selector_) selector_(response);
}

}  // namespace tidora
