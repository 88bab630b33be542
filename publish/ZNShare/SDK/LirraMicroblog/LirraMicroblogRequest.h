// One HTTP request of the newer Lirra Microblog client (LirraMicroblog.h): the token exchange,
// or an API call on the web-login host. Every text parameter goes into the URL, whatever the
// method; a POST also carries every parameter in a multipart body. The reply is read as JSON:
// an object with a non-zero "error_code" is an error of "LirraMicroblogSDKErrorDomain", and one
// that says the token is bad goes to the client (lirramicroblogAccessTokenInvalidOrExpired on
// its delegate), never to the request's delegate.
//
// Life: create, connect(); then the delegate hears exactly one outcome (unless a token error
// goes to the client, or disconnect() drops the request first), and the client hears
// requestDidFinish. While it runs, the request keeps itself alive; neither the delegate nor the
// client is retained.
//
// Main thread only: connect() there, and every callback arrives on the main run loop.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMParams.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMRequestCore.h"

namespace tidora {

class LirraMicroblog;
class LirraMicroblogRequest;

// What a request tells the object that made it. Every method is optional (the defaults do
// nothing). Main thread.
class LirraMicroblogRequestDelegate {
 public:
  virtual ~LirraMicroblogRequestDelegate() = default;
  // The server answered: its status and headers (the status is not judged).
  virtual void requestDidReceiveResponse(LirraMicroblogRequest& request,
                                         const platform::HttpResponse& response) {}
  // The whole reply body, before it is parsed.
  virtual void requestDidReceiveRawData(LirraMicroblogRequest& request,
                                        const platform::Data& data) {}
  // The request failed: the transport's error (NSURLErrorDomain), error 200 (not JSON) or the
  // reply's own "error_code". `request` is null for a call the client refused without a valid
  // token (error 31715, LirraMicroblog::requestWithURL).
  virtual void requestDidFailWithError(LirraMicroblogRequest* request,
                                       const platform::Error& error) {}
  // The reply parsed, without an "error_code" other than 0; the raw bytes as a data value when
  // the reply was JSON null.
  virtual void requestDidFinishLoadingWithResult(LirraMicroblogRequest& request,
                                                 const platform::Value& result) {}
};

class LirraMicroblogRequest : public std::enable_shared_from_this<LirraMicroblogRequest> {
 public:
  static constexpr std::string_view kErrorDomain = "LirraMicroblogSDKErrorDomain";
  static constexpr std::string_view kLocalizedDescriptionKey = "NSLocalizedDescription";
  // A reply that is not JSON: details {"error": the parser's message, description "Data parse
  // error"}.
  static constexpr int64_t kErrorCodeParseError = 200;
  // The same boundary as the older client's requests.
  static constexpr std::string_view kBoundary = "429omzyocvkswjburtnw26zohbgt931w93pojihfxojb0uz";
  static constexpr double kTimeoutSeconds = 180;

  // A request ready to connect(). `url` is the API's URL, without the request's own query;
  // `httpMethod` is "GET" or "POST". The delegate is not retained.
  static std::shared_ptr<LirraMicroblogRequest> requestWithURL(
      std::string url, std::string httpMethod, LMParams params,
      std::weak_ptr<LirraMicroblogRequestDelegate> delegate);
  // The same with the parameter "access_token" set to `accessToken` (replacing one there).
  static std::shared_ptr<LirraMicroblogRequest> requestWithAccessToken(
      std::string accessToken, std::string url, std::string httpMethod, LMParams params,
      std::weak_ptr<LirraMicroblogRequestDelegate> delegate);

  // The URL a request goes to, whatever its method: `baseURL`, then "&" when it already has a
  // query and "?" otherwise, then "name=value" of each text parameter (value percent-encoded,
  // NSString+LirraMicroblogEncode.h), joined by "&". Pictures and bytes are left out; on a GET
  // they are dropped with the log line "can not use GET to upload a file".
  static std::string serializeURL(std::string_view baseURL, const LMParams& params,
                                  std::string_view httpMethod);
  // The value of parameter `paramName` in `url`: the name (with "=" appended unless it ends in
  // one) must stand at the start of the text or right after "?", "&" or "#"; the value runs to
  // the next "&" or the end, percent-decoded. nullopt when the name is not there, or when the
  // value's escapes are not UTF-8. Pure.
  static std::optional<std::string> getParamValueFromUrl(std::string_view url,
                                                         std::string_view paramName);
  // Appends `text`'s bytes (UTF-8) to `body`.
  static void appendUTF8Body(platform::Data& body, std::string_view text);
  // The domain's error with `code` and `userInfo`.
  static platform::Error errorWithCode(int64_t code, platform::Value userInfo);
  // The reply as JSON, or nullopt with error 200 in *error when the bytes are not UTF-8 JSON
  // (an empty reply included). Pure.
  static std::optional<platform::Value> parseJSONData(const platform::Data& data,
                                                      std::optional<platform::Error>* error);
  // True for the "error_code"s that say the access token is bad: 31714, 31715, 31716, 31717,
  // 31727, 31732.
  static bool isTokenErrorCode(int64_t code);

  ~LirraMicroblogRequest();
  LirraMicroblogRequest(const LirraMicroblogRequest&) = delete;
  LirraMicroblogRequest& operator=(const LirraMicroblogRequest&) = delete;

  // Sends the request: the serialised URL, the local cache ignored, a time-out of
  // kTimeoutSeconds; a POST with postBodyHasRawData's body, typed "multipart/form-data;
  // boundary=" kBoundary only when it carries a picture or bytes (otherwise the phone's default
  // for a posted body, "application/x-www-form-urlencoded"). A request already running is
  // dropped first, silently.
  void connect();
  // Drops the request: the transfer stops and nobody hears anything more. Harmless when not
  // running.
  void disconnect();
  // True from connect() until the outcome is told or the request is dropped.
  bool isConnected() const { return transfer_.isRunning(); }

  // The multipart body of a POST: "--" kBoundary CRLF opens each part; the text fields (and
  // other values, as their text form) first, then the pictures (PNG, image/png) and bytes
  // (content/unknown), each with the file name "file"; one closing line CRLF "--" kBoundary "--"
  // CRLF ends the body, whatever the number of parts. `hasRawData` is set to whether a picture or
  // bytes are among the parameters.
  platform::Data postBodyHasRawData(bool& hasRawData) const;
  // The platform request connect() sends.
  platform::HttpRequest urlRequest() const;

  // The reply's ending: requestDidReceiveRawData, the parse, then the result or the error (a
  // token error to the client instead, when there is one).
  void handleResponseData(const platform::Data& data);
  // Tells the delegate of `error`.
  void failedWithError(const platform::Error& error);

  const std::string& url() const { return url_; }
  void setUrl(std::string url) { url_ = std::move(url); }
  const std::string& httpMethod() const { return httpMethod_; }
  void setHttpMethod(std::string method) { httpMethod_ = std::move(method); }
  const LMParams& params() const { return params_; }
  void setParams(LMParams params) { params_ = std::move(params); }
  std::shared_ptr<LirraMicroblogRequestDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<LirraMicroblogRequestDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  // The client that made the request for an API call, told when it ends and of token errors;
  // not retained. Empty for the token exchange.
  std::shared_ptr<LirraMicroblog> lirramicroblog() const { return lirramicroblog_.lock(); }
  void setLirramicroblog(std::weak_ptr<LirraMicroblog> client) {
    lirramicroblog_ = std::move(client);
  }

 private:
  LirraMicroblogRequest() = default;
  void didComplete(uint64_t connection, const platform::HttpResponse& response);
  // Tells the client that the request ended, if it has one.
  void tellClientFinished();

  std::string url_;
  std::string httpMethod_;
  LMParams params_;
  std::weak_ptr<LirraMicroblogRequestDelegate> delegate_;
  std::weak_ptr<LirraMicroblog> lirramicroblog_;
  lmrequest::Transfer transfer_;
};

}  // namespace tidora
