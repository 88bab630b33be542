/*
 * Builds one HTTP exchange from a URL, a method and parameters, and turns the reply into
 * callbacks. connect() gives urlRequest()'s result to transfer_, whose completion enters
 * didComplete() with a connection number that tells a live transfer from a dropped one. A
 * transport failure goes straight to failedWithError(); a reply goes through handleResponseData(),
 * which chooses between a result, an error and a token error. Delegate and client are weak
 * pointers, locked anew for each call, so either may vanish between two steps and is then passed
 * over.
 */
#include "publish/ZNShare/SDK/LirraMicroblog/LirraMicroblogRequest.h"

#include <algorithm>
#include <utility>

#include "platform/foundation/Json.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/SystemLog.h"
#include "platform/net/UrlError.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMRequestCore.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LirraMicroblog.h"
#include "publish/ZNShare/SDK/LirraMicroblog/NSString+LirraMicroblogEncode.h"

namespace tidora {
namespace {

// "error_code" as the phone read it; one with no integer value reads as 0, no error.
int64_t replyErrorCode(const platform::Value& reply) {
  // A number sent as text counts too: {"error_code":"21301"} gives 21301, while {"id":5} has no
  // such key and gives 0.
  return lmrequest::integerValueOf(reply["error_code"]).value_or(0);
}

}  // namespace

std::shared_ptr<LirraMicroblogRequest> LirraMicroblogRequest::requestWithURL(
    std::string url, std::string httpMethod, LMParams params,
    std::weak_ptr<LirraMicroblogRequestDelegate> delegate) {
  // The constructor is private, so std::make_shared cannot reach it. A shared_ptr has to own the
  // object before connect(), which calls shared_from_this().
  std::shared_ptr<LirraMicroblogRequest> request(new LirraMicroblogRequest());
  request->url_ = std::move(url);
  request->httpMethod_ = std::move(httpMethod);
  request->params_ = std::move(params);
  request->delegate_ = std::move(delegate);
  return request;
}

std::shared_ptr<LirraMicroblogRequest> LirraMicroblogRequest::requestWithAccessToken(
    std::string accessToken, std::string url, std::string httpMethod, LMParams params,
    std::weak_ptr<LirraMicroblogRequestDelegate> delegate) {
  params.set("access_token", std::move(accessToken));
  return requestWithURL(std::move(url), std::move(httpMethod), std::move(params),
                        std::move(delegate));
}

std::string LirraMicroblogRequest::serializeURL(std::string_view baseURL, const LMParams& params,
                                                std::string_view httpMethod) {
  std::string query;
  for (const auto& [name, value] : params.entries()) {
    if (value.isFile()) {
      if (httpMethod == "GET") platform::SystemLog::write("can not use GET to upload a file");
      continue;
    }
    // Numbers and other values that are neither text nor file stay out of the URL as well; a POST
    // still carries them as text in its body, so {"n", 12} shows up only there.
    if (value.kind() != LMParamValue::Kind::Text) continue;
    // Testing the text so far, not the position in the list, keeps a skipped first entry from
    // leaving a leading "&".
    if (!query.empty()) query += '&';
    query += name + '=' + LirraMicroblogEncode::URLEncodedString(value.text());
  }
  return lmrequest::joinQuery(baseURL, query);
}

std::optional<std::string> LirraMicroblogRequest::getParamValueFromUrl(std::string_view url,
                                                                       std::string_view paramName) {
  std::string key(paramName);
  if (!key.ends_with('=')) key += '=';
  for (size_t at = url.find(key); at != std::string_view::npos; at = url.find(key, at + 1)) {
    if (at > 0 && url[at - 1] != '?' && url[at - 1] != '&' && url[at - 1] != '#') continue;
    const size_t start = at + key.size();
    const size_t end = url.find('&', start);
    // The first whole match decides: when its value cannot be decoded the answer is nullopt, and a
    // later parameter of the same name is not tried.
    return platform::percentDecode(
        url.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
  }
  return std::nullopt;
}

void LirraMicroblogRequest::appendUTF8Body(platform::Data& body, std::string_view text) {
  lmrequest::appendUTF8(body, text);
}

platform::Error LirraMicroblogRequest::errorWithCode(int64_t code, platform::Value userInfo) {
  return platform::Error(std::string(kErrorDomain), code, std::move(userInfo));
}

std::optional<platform::Value> LirraMicroblogRequest::parseJSONData(
    const platform::Data& data, std::optional<platform::Error>* error) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  std::string why;
  std::optional<platform::Value> parsed = platform::parseJson(text, &why);
  // `error` may be null; on success *error keeps what it held before.
  if (!parsed && error) {
    *error = errorWithCode(
        kErrorCodeParseError,
        platform::Value::Dictionary{{"error", why.empty() ? std::string("not JSON") : why},
                                    {std::string(kLocalizedDescriptionKey), "Data parse error"}});
  }
  return parsed;
}

bool LirraMicroblogRequest::isTokenErrorCode(int64_t code) {
  switch (code) {
    case 31714:
    case 31715:
    case 31716:
    case 31717:
    case 31727:
    case 31732:
      return true;
    default:
      return false;
  }
}

LirraMicroblogRequest::~LirraMicroblogRequest() {
  disconnect();
}

platform::Data LirraMicroblogRequest::postBodyHasRawData(bool& hasRawData) const {
  const auto& entries = params_.entries();
  hasRawData = std::any_of(entries.begin(), entries.end(),
                           [](const auto& entry) { return entry.second.isFile(); });
  // Pictures and bytes alike go as "file".
  return lmrequest::multipartBody(params_, kBoundary, "file", "file");
}

platform::HttpRequest LirraMicroblogRequest::urlRequest() const {
  platform::HttpRequest request;
  request.url = serializeURL(url_, params_, httpMethod_);
  request.method = httpMethod_;
  request.timeoutSeconds = kTimeoutSeconds;
  // The comparison is exact: a method spelt "post" would get its texts in the URL but no body and
  // no Content-Type.
  if (httpMethod_ == "POST") {
    bool hasRawData = false;
    request.body = postBodyHasRawData(hasRawData);
    request.headers.set("Content-Type",
                        hasRawData ? "multipart/form-data; boundary=" + std::string(kBoundary)
                                   : std::string("application/x-www-form-urlencoded"));
  }
  return request;
}

void LirraMicroblogRequest::connect() {
  // The completion holds the request, as the phone's connection held it.
  transfer_.start(urlRequest(), [self = shared_from_this()](
                                    uint64_t connection, const platform::HttpResponse& response) {
    self->didComplete(connection, response);
  });
}

void LirraMicroblogRequest::disconnect() {
  transfer_.cancel();
}

void LirraMicroblogRequest::didComplete(uint64_t connection,
                                        const platform::HttpResponse& response) {
  // A delegate may drop or restart the request from any callback: nothing more of this
  // connection is told after that.
  if (!transfer_.isCurrent(connection)) return;
  if (!response.ok()) {
    // end() takes no connection number, so it has to come before the callbacks; after them it
    // would close a transfer that the delegate had just started.
    transfer_.end();
    failedWithError(platform::urlError(response, serializeURL(url_, params_, httpMethod_)));
    tellClientFinished();
    return;
  }
  if (auto delegate = delegate_.lock()) delegate->requestDidReceiveResponse(*this, response);
  // Asked again because the delegate has just run: if it called disconnect(), the raw data, the
  // result and the client's requestDidFinish are all left out.
  if (!transfer_.isCurrent(connection)) return;
  transfer_.end();
  handleResponseData(response.body);
  tellClientFinished();
}

void LirraMicroblogRequest::tellClientFinished() {
  if (auto client = lirramicroblog_.lock()) client->requestDidFinish(*this);
}

void LirraMicroblogRequest::handleResponseData(const platform::Data& data) {
  if (auto delegate = delegate_.lock()) delegate->requestDidReceiveRawData(*this, data);
  std::optional<platform::Error> parseError;
  const std::optional<platform::Value> result = parseJSONData(data, &parseError);
  if (!result) {
    // Holds an error here: parseJSONData() was given a place for one and fills it whenever it
    // returns nullopt.
    failedWithError(*parseError);
    return;
  }
  if (const int64_t code = result->isDictionary() ? replyErrorCode(*result) : 0; code != 0) {
    platform::Value::Dictionary details{{"error", *result}};
    // The whole reply is already under "error"; its own "error" text becomes the description only
    // if it is a string, so {"error_code":"21301"} gives an error without a description.
    if (const std::string* text = (*result)["error"].stringPtr()) {
      details.emplace(kLocalizedDescriptionKey, *text);
    }
    const platform::Error error = errorWithCode(code, std::move(details));
    // A bad token is the client's business: its delegate signs the user in again. Without a
    // client (the token exchange) the request's delegate is the only one to tell.
    auto client = lirramicroblog_.lock();
    if (client && isTokenErrorCode(code)) {
      client->requestDidFailWithInvalidToken(error);
    } else {
      failedWithError(error);
    }
    return;
  }
  if (auto delegate = delegate_.lock()) {
    delegate->requestDidFinishLoadingWithResult(*this,
                                                result->isNull() ? platform::Value(data) : *result);
  }
}

void LirraMicroblogRequest::failedWithError(const platform::Error& error) {
  if (auto delegate = delegate_.lock()) delegate->requestDidFailWithError(this, error);
}

}  // namespace tidora
