// One HTTP request of the Lirra Microblog client: turns a URL, a method and parameters into a
// query, a form body or a multipart body, sends it through platform::HttpClient, parses the reply
// as JSON and tells its delegate the result, or an error of "MicroblogSDKErrorDomain". The engine
// uses it for the token exchange and every API call; the authorize object for its token
// requests.
//
// Life: create, connect(); then the delegate hears exactly one of requestDidFailWithError and
// requestDidFinishLoadingWithResult (after requestDidReceiveResponse and
// requestDidReceiveRawData when the server answered), unless disconnect() drops the request
// first, after which it says nothing more. While it runs, the request keeps itself alive (as the
// connection kept it on the phone), so an owner may let go of it without cutting it short; the
// delegate is not retained, and one that is gone is simply not told.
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
#include "platform/net/HttpHeaders.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMParams.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMRequestCore.h"

namespace tidora {

class LMRequest;

// What a request tells the object that made it. Every method is optional (the defaults do
// nothing). Main thread.
class LMRequestDelegate {
 public:
  virtual ~LMRequestDelegate() = default;
  // The server answered: its status and headers (the status is not judged).
  virtual void requestDidReceiveResponse(LMRequest& request,
                                         const platform::HttpResponse& response) {}
  // The whole reply body, before it is parsed.
  virtual void requestDidReceiveRawData(LMRequest& request, const platform::Data& data) {}
  // The request failed: the transport's error (NSURLErrorDomain, platform/net/UrlError.h), or
  // error 100 (an API error reply, the reply as details) or 101 (a reply that is not JSON; when
  // it came with a status other than 2xx, the details name that status instead, as
  // platform::httpStatusDetails gives them).
  virtual void requestDidFailWithError(LMRequest& request, const platform::Error& error) {}
  // The reply parsed: any JSON value but an error object (an array, a string, an object without
  // an "error_code" other than 200); the raw bytes as a data value when the reply was JSON null.
  virtual void requestDidFinishLoadingWithResult(LMRequest& request,
                                                 const platform::Value& result) {}
};

class LMRequest : public std::enable_shared_from_this<LMRequest> {
 public:
  // The body a POST carries.
  enum PostDataType : int32_t {
    kPostDataNone = 0,       // none (any other value too)
    kPostDataForm = 1,       // the query text of the text parameters
    kPostDataMultipart = 2,  // multipart/form-data with kBoundary
  };

  static constexpr std::string_view kBoundary = "429omzyocvkswjburtnw26zohbgt931w93pojihfxojb0uz";
  static constexpr std::string_view kErrorDomain = "MicroblogSDKErrorDomain";
  static constexpr std::string_view kErrorCodeKey = "MicroblogSDKErrorCodeKey";
  // An API error reply: details are the reply object.
  static constexpr int kErrorCodeInterface = 100;
  // A reply that is not JSON (details {kErrorCodeKey: "200"}), or a token reply without token or
  // user id (details {kErrorCodeKey: "203"}, made by the token readers).
  static constexpr int kErrorCodeSDK = 101;
  static constexpr std::string_view kSDKErrorParseError = "200";
  static constexpr std::string_view kSDKErrorMissingToken = "203";
  static constexpr double kTimeoutSeconds = 180;

  // A request ready to connect(). `url` has no query of the request's own; `httpMethod` is
  // "GET" or "POST"; `httpHeaderFields` go out after the request's own headers, so one may
  // replace the Content-Type. The delegate is not retained.
  static std::shared_ptr<LMRequest> requestWithURL(std::string url, std::string httpMethod,
                                                   LMParams params, int32_t postDataType,
                                                   platform::HttpHeaders httpHeaderFields,
                                                   std::weak_ptr<LMRequestDelegate> delegate);
  // The same with the parameter "access_token" set to `accessToken` (replacing one there).
  static std::shared_ptr<LMRequest> requestWithAccessToken(
      std::string accessToken, std::string url, std::string httpMethod, LMParams params,
      int32_t postDataType, platform::HttpHeaders httpHeaderFields,
      std::weak_ptr<LMRequestDelegate> delegate);

  // The URL a request goes to: for "GET", `baseURL`, then "&" when it already has a query and
  // "?" otherwise, then stringFromDictionary (so a GET without text parameters ends in "?");
  // for any other method `baseURL` as it is.
  static std::string serializeURL(std::string_view baseURL, const LMParams& params,
                                  std::string_view httpMethod);
  // "name=value&..." of the text parameters in order, values percent-encoded (LMUtil.h), names
  // as they are; other kinds are left out. Empty when there are none.
  static std::string stringFromDictionary(const LMParams& params);
  // Appends `text`'s bytes (UTF-8) to `body`.
  static void appendUTF8Body(platform::Data& body, std::string_view text);

  // The domain's error with `code` and `userInfo`.
  static platform::Error errorWithCode(int64_t code, platform::Value userInfo);
  // The reply as JSON. nullopt with error 101 / "200" in *error when the bytes are not UTF-8
  // JSON (an empty reply included). An object with an "error_code" whose integer value is not
  // 200 (a number, or a text read as its leading integer; any other kind counts as not 200)
  // comes back with error 100 in *error, the object as its details. Pure.
  static std::optional<platform::Value> parseJSONData(const platform::Data& data,
                                                      std::optional<platform::Error>* error);

  ~LMRequest();
  LMRequest(const LMRequest&) = delete;
  LMRequest& operator=(const LMRequest&) = delete;

  // Sends the request: the serialised URL, the local cache ignored, a time-out of kTimeoutSeconds.
  // A POST carries postBody() with the Content-Type "multipart/form-data; boundary=" kBoundary
  // for a multipart body and "application/x-www-form-urlencoded" otherwise (the phone's default
  // for a posted body); then the extra header fields. A request already running is dropped
  // first, silently.
  void connect();
  // Drops the request: the transfer stops and the delegate hears nothing more. Harmless when
  // not running.
  void disconnect();
  // True from connect() until the outcome is told or the request is dropped.
  bool isConnected() const { return transfer_.isRunning(); }

  // The body for postDataType: the form text as UTF-8; the multipart body; empty otherwise.
  // A multipart body opens with "--" kBoundary CRLF; each text field (and Other value, as its
  // text form) follows as a part, then the file parts (pictures as "file.png", image/png; data
  // as content/unknown); the body ends with one closing line CRLF "--" kBoundary "--" CRLF,
  // whatever the number of file parts.
  platform::Data postBody() const;
  // The platform request connect() sends.
  platform::HttpRequest urlRequest() const;

  // The reply's ending: requestDidReceiveRawData, then the parse, then the outcome.
  void handleResponseData(const platform::Data& data);
  // Tells the delegate of `error`.
  void failedWithError(const platform::Error& error);

  const std::string& url() const { return url_; }
  void setUrl(std::string url) { url_ = std::move(url); }
  const std::string& httpMethod() const { return httpMethod_; }
  void setHttpMethod(std::string method) { httpMethod_ = std::move(method); }
  const LMParams& params() const { return params_; }
  void setParams(LMParams params) { params_ = std::move(params); }
  int32_t postDataType() const { return postDataType_; }
  void setPostDataType(int32_t type) { postDataType_ = type; }
  const platform::HttpHeaders& httpHeaderFields() const { return httpHeaderFields_; }
  void setHttpHeaderFields(platform::HttpHeaders fields) { httpHeaderFields_ = std::move(fields); }
  std::shared_ptr<LMRequestDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<LMRequestDelegate> delegate) { delegate_ = std::move(delegate); }

 private:
  LMRequest() = default;
  // The end of the transfer of `connection`, on the main loop.
  void didComplete(uint64_t connection, const platform::HttpResponse& response);
  // Parses the reply, which came with `statusCode`, and tells the delegate the result or the
  // error.
  void tellOutcome(const platform::Data& data, int statusCode);

  std::string url_;
  std::string httpMethod_;
  LMParams params_;
  int32_t postDataType_ = kPostDataNone;
  platform::HttpHeaders httpHeaderFields_;
  std::weak_ptr<LMRequestDelegate> delegate_;
  lmrequest::Transfer transfer_;
};

}  // namespace tidora
