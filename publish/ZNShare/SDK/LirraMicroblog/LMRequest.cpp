/*
 * Builds an HTTP request from stored settings, runs it through a numbered Transfer and turns the
 * reply into one outcome for the delegate. connect() sends what urlRequest() assembles;
 * didComplete() reports a transport failure directly, or passes the response and raw body on
 * before tellOutcome() parses it. The delegate is held weakly and locked anew for each callback.
 * Since a callback may drop or restart the request, the connection number is checked again after
 * each of the early ones.
 */
#include "publish/ZNShare/SDK/LirraMicroblog/LMRequest.h"

#include <utility>

#include "platform/foundation/Json.h"
#include "platform/net/UrlError.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMRequestCore.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMTokenReply.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMUtil.h"

namespace tidora {
namespace {

constexpr int64_t kSuccessErrorCode = 200;
constexpr int kStatusOk = 200;

}  // namespace

std::shared_ptr<LMRequest> LMRequest::requestWithURL(std::string url, std::string httpMethod,
                                                     LMParams params, int32_t postDataType,
                                                     platform::HttpHeaders httpHeaderFields,
                                                     std::weak_ptr<LMRequestDelegate> delegate) {
  // The constructor is private, so std::make_shared cannot be used; shared ownership is needed
  // because connect() calls shared_from_this().
  std::shared_ptr<LMRequest> request(new LMRequest());
  request->url_ = std::move(url);
  request->httpMethod_ = std::move(httpMethod);
  request->params_ = std::move(params);
  request->postDataType_ = postDataType;
  request->httpHeaderFields_ = std::move(httpHeaderFields);
  request->delegate_ = std::move(delegate);
  return request;
}

std::shared_ptr<LMRequest> LMRequest::requestWithAccessToken(
    std::string accessToken, std::string url, std::string httpMethod, LMParams params,
    int32_t postDataType, platform::HttpHeaders httpHeaderFields,
    std::weak_ptr<LMRequestDelegate> delegate) {
  params.set("access_token", std::move(accessToken));
  return requestWithURL(std::move(url), std::move(httpMethod), std::move(params), postDataType,
                        std::move(httpHeaderFields), std::move(delegate));
}

std::string LMRequest::serializeURL(std::string_view baseURL, const LMParams& params,
                                    std::string_view httpMethod) {
  if (httpMethod != "GET") return std::string(baseURL);
  return lmrequest::joinQuery(baseURL, stringFromDictionary(params));
}

std::string LMRequest::stringFromDictionary(const LMParams& params) {
  std::string query;
  for (const auto& [name, value] : params.entries()) {
    // With a text status "hi" and a number count 12 the query is "status=hi"; the number would go
    // out only in a multipart body.
    if (value.kind() != LMParamValue::Kind::Text) continue;
    if (!query.empty()) query += '&';
    query += name + '=' + LMUtil::URLEncodedString(value.text());
  }
  return query;
}

void LMRequest::appendUTF8Body(platform::Data& body, std::string_view text) {
  lmrequest::appendUTF8(body, text);
}

platform::Error LMRequest::errorWithCode(int64_t code, platform::Value userInfo) {
  return platform::Error(std::string(kErrorDomain), code, std::move(userInfo));
}

// The value and the error are not exclusive: an API error reply gives both, so callers have to
// test the error before they use the value. A caller that passes null for the error cannot tell
// such a reply from a good one.
std::optional<platform::Value> LMRequest::parseJSONData(const platform::Data& data,
                                                        std::optional<platform::Error>* error) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  std::optional<platform::Value> parsed = platform::parseJson(text);
  if (!parsed) {
    if (error) {
      *error = lmSDKError(kSDKErrorParseError);
    }
    return std::nullopt;
  }
  // An "error_code" with no integer value is not the success code either.
  if (parsed->contains("error_code") &&
      lmrequest::integerValueOf((*parsed)["error_code"]) != kSuccessErrorCode) {
    // A number 200 or a text "200" does not get here; a code of 10 does, and so does a null code,
    // because an empty optional differs from 200.
    if (error) *error = errorWithCode(kErrorCodeInterface, *parsed);
  }
  return parsed;
}

LMRequest::~LMRequest() {
  disconnect();
}

platform::Data LMRequest::postBody() const {
  platform::Data body;
  if (postDataType_ == kPostDataForm) {
    appendUTF8Body(body, stringFromDictionary(params_));
    return body;
  }
  if (postDataType_ != kPostDataMultipart) return body;
  // Pictures go as "file.png"; bytes name no file.
  return lmrequest::multipartBody(params_, kBoundary, "file.png", "");
}

platform::HttpRequest LMRequest::urlRequest() const {
  platform::HttpRequest request;
  // For any method but GET the parameters stay out of the URL; a POST carries them in its body
  // instead.
  request.url = serializeURL(url_, params_, httpMethod_);
  request.method = httpMethod_;
  request.timeoutSeconds = kTimeoutSeconds;
  // No response cache: every request goes to the server.
  if (httpMethod_ == "POST") {
    // Set before the extra fields below, so that one of those can replace it. A POST of type none
    // is also labelled as a form, with an empty body.
    request.headers.set("Content-Type",
                        postDataType_ == kPostDataMultipart
                            ? "multipart/form-data; boundary=" + std::string(kBoundary)
                            : std::string("application/x-www-form-urlencoded"));
    request.body = postBody();
  }
  for (const auto& [name, value] : httpHeaderFields_.fields()) request.headers.set(name, value);
  return request;
}

void LMRequest::connect() {
  // The completion holds the request, as the phone's connection held its delegate: an owner
  // that lets go of a running request does not cut it short.
  transfer_.start(urlRequest(), [self = shared_from_this()](
                                    uint64_t connection, const platform::HttpResponse& response) {
    // The number tells this transfer from a later one of the same request, which didComplete()
    // checks first.
    self->didComplete(connection, response);
  });
}

void LMRequest::disconnect() {
  transfer_.cancel();
}

void LMRequest::didComplete(uint64_t connection, const platform::HttpResponse& response) {
  // A delegate may drop or restart the request from any callback: nothing more of this
  // connection is told after that.
  if (!transfer_.isCurrent(connection)) return;
  if (!response.ok()) {
    // Ended before the delegate is told, so that isConnected() is already false in the callback
    // and a connect() made there is not undone afterwards.
    transfer_.end();
    failedWithError(platform::urlError(response, serializeURL(url_, params_, httpMethod_)));
    return;
  }
  if (auto delegate = delegate_.lock()) delegate->requestDidReceiveResponse(*this, response);
  // If the callback called disconnect() the current number is 0, and if it called connect() the
  // number is a newer one; either way this reply is finished with.
  if (!transfer_.isCurrent(connection)) return;
  if (auto delegate = delegate_.lock()) delegate->requestDidReceiveRawData(*this, response.body);
  if (!transfer_.isCurrent(connection)) return;
  // The last early callback is over and the body is in hand, so the request counts as idle before
  // its outcome is told.
  transfer_.end();
  tellOutcome(response.body, response.statusCode);
}

void LMRequest::handleResponseData(const platform::Data& data) {
  if (auto delegate = delegate_.lock()) delegate->requestDidReceiveRawData(*this, data);
  // Data handed in directly has no status of its own; passing 200 makes an unreadable body a parse
  // error, not a status error.
  tellOutcome(data, kStatusOk);
}

void LMRequest::tellOutcome(const platform::Data& data, int statusCode) {
  std::optional<platform::Error> error;
  std::optional<platform::Value> result = parseJSONData(data, &error);
  // Only an unparsed body is judged by its status. A 400 whose JSON has an error_code of 10 stays
  // error 100 with the reply as details, while a 500 with an HTML page becomes error 101 naming
  // the status.
  if (!result && (statusCode < 200 || statusCode >= 300)) {
    // A refusal or a failure of the service (a 413, a 500 page) is no reply that could not be
    // parsed: the error names the status, and the address without the query a token travels in.
    error = errorWithCode(kErrorCodeSDK,
                          platform::httpStatusDetails(statusCode, url_.substr(0, url_.find('?'))));
  }
  if (error) {
    failedWithError(*error);
    return;
  }
  // Without an error the parse did return a value, so result can be dereferenced here. A body of
  // the four letters null is passed on as those four bytes.
  if (auto delegate = delegate_.lock()) {
    delegate->requestDidFinishLoadingWithResult(*this,
                                                result->isNull() ? platform::Value(data) : *result);
  }
}

void LMRequest::failedWithError(const platform::Error& error) {
  if (auto delegate = delegate_.lock()) delegate->requestDidFailWithError(*this, error);
}

}  // namespace tidora
