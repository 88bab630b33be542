// Builds one request of the Pennon Microblog open API for a session, sends it and answers the
// answer text. OAuth 2 (every session of this app): the session's app key, access token and
// open id travel in the URL, the call's parameters after it (GET) or in the body (POST, a form,
// or a multipart body when files go along). OAuth 1 (a session of flavour 1; nothing in the app
// makes one): the call's parameters are signed with HMAC-SHA1 under the app secret and the
// access secret.
//
// Requests are synchronous: they block the calling thread (the main thread, for the compose
// page) until the answer or the time-out, 20 s for a GET or a form POST and 60 s for a POST with
// files. Nothing the request logs carries the token, the open id or a secret (PenSdkBase::log).
// Any thread; one thread at a time per object.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/net/HttpRequest.h"
#include "publish/ZNShare/SDK/TunoZone/PennonRequest.h"

namespace tidora {

class openAuthBase;

// File parts of a multipart POST: part name -> path of the file, in order.
using PenFileParts = std::vector<std::pair<std::string, std::string>>;

class PenSdkRequest {
 public:
  // retCode values.
  static constexpr uint16_t kRetSuccess = 1;  // HTTP status 200
  static constexpr uint16_t kRetFailure = 2;  // any other status, or no answer
  static constexpr double kTimeoutSeconds = 20;
  static constexpr double kFileTimeoutSeconds = 60;
  // The most of an answer's body read: the service answers a few kilobytes of JSON.
  static constexpr uint64_t kMaxAnswerBytes = uint64_t{2} << 20;
  // The one flavour that signs with OAuth 1; every other is OAuth 2.
  static constexpr uint16_t kOauth1 = 1;
  static constexpr std::string_view kNotAuthorizedLog = "授权失败或没有授权";
  static constexpr std::string_view kNotAuthorizedMessage = "授权失败或没有授权，请重新授权";

  // The errors of a call that brought no post: lastError()'s, and PenApi's for an answer it
  // could not take.
  static constexpr std::string_view kErrorDomain = "PenSdkErrorDomain";
  // An answer whose status is not 200 (details: platform::httpStatusDetails).
  static constexpr int kErrorCodeHttpStatus = 1;
  // A file part that cannot be read (described with its path).
  static constexpr int kErrorCodeUnreadableFile = 2;
  // A session without the credentials of its flavour (described by kNotAuthorizedMessage).
  static constexpr int kErrorCodeNotAuthorized = 3;
  // A status-200 answer that is no envelope: no JSON object with a "ret" (PenApi).
  static constexpr int kErrorCodeUnreadableAnswer = 4;
  // An envelope whose "ret" is not 0: its "ret", "errcode" and "msg" as details (PenApi).
  static constexpr int kErrorCodeRefused = 5;
  // A login whose grant came without a token (the account-connect screen).
  static constexpr int kErrorCodeNoToken = 6;

  PenSdkRequest() = default;
  PenSdkRequest(const PenSdkRequest&) = delete;
  PenSdkRequest& operator=(const PenSdkRequest&) = delete;

  // Sends the call at `url` with `httpMethod` ("GET" or "POST") for `oauth`, and answers the
  // answer text when the server answered with status 200 (retCode 1), nullopt otherwise
  // (retCode 2). An empty URL or method sends nothing and leaves retCode as it was. A session
  // without the credentials of its flavour (OAuth 1: access token and access secret; OAuth 2:
  // access token and open id; missing or empty) sends nothing, leaves retCode, logs
  // kNotAuthorizedLog and shows kNotAuthorizedMessage (PenSdkBase::showMessageBox, so on the main
  // thread). A "POST" with `files` goes as multipart (httpPostWithFile), any other "POST" as a
  // form (httpPost).
  std::optional<std::string> sendApiRequest(std::string_view url, std::string_view httpMethod,
                                            const openAuthBase& oauth, const PennonParams& params,
                                            const PenFileParts& files, uint16_t oauthType,
                                            uint16_t& retCode);

  // The OAuth 2 URL: `url` + "?" + connectParams of "oauth_consumer_key" = appkey,
  // "access_token", "openid", "clientip" = "CLIENTIP", "oauth_version" = "2.p" and "scope" =
  // "all". *queryString gets connectParams(params). Logs the number of call parameters.
  std::string getOauth2RequestUrl(std::string_view url, std::string_view httpMethod,
                                  std::string_view appkey, std::string_view accessToken,
                                  std::string_view openid, const PennonParams& params,
                                  std::string* queryString);
  // The OAuth 1 URL: the normalised URL of `url` (with the call's parameters); *queryString gets
  // the signed parameters (the call's, then "oauth_nonce", "oauth_timestamp" (whole seconds of
  // platform::Clock), "oauth_version" = "1.0", "oauth_signature_method" = "HMAC-SHA1",
  // "oauth_consumer_key" and, with a token, "oauth_token") in signature order, then
  // "&oauth_signature=" and the escaped signature.
  std::string getRequestUrl(std::string_view url, std::string_view httpMethod,
                            std::string_view appkey, std::string_view appSecret,
                            const std::optional<std::string>& accessToken,
                            const std::optional<std::string>& accessSecret,
                            const PennonParams& params, std::string* queryString);
  // The OAuth 1.0 HMAC-SHA1 signature of a request, in Base64. *normalUrl gets scheme "://" host
  // [":" port when the URL names one] path; *normalQueryString the parameters sorted by name,
  // then value (byte order), as name=URLEncodedString(value) joined with "&". The base text is
  // method "&" URLEncodedString(normalUrl) "&" URLEncodedString(normalQueryString); the key is
  // URLEncodedString(appSecret) "&" URLEncodedString(accessSecret) (nothing after "&" without an
  // access secret). Pure.
  static std::string generateRequestSignature(std::string_view url, std::string_view appSecret,
                                              const std::optional<std::string>& accessSecret,
                                              std::string_view httpMethod,
                                              const PennonParams& params, std::string* normalUrl,
                                              std::string* normalQueryString);
  // name=URLEncodedString(value) for each text parameter, in order, joined with "&". Pure.
  static std::string connectParams(const PennonParams& params);

  // GET `url` + ("?" for flavour 1, "&" otherwise) + `queryString` (nothing appended for an empty
  // query), 20 s. A URL that generateUrlWithType refuses sends nothing (retCode 2).
  std::optional<std::string> httpGet(std::string_view url, std::string_view queryString,
                                     uint16_t oauthType, uint16_t& retCode);
  // POST `queryString` as an application/x-www-form-urlencoded body to `url`, 20 s.
  std::optional<std::string> httpPost(std::string_view url, std::string_view queryString,
                                      uint16_t& retCode);
  // POST the pairs of `queryString` (unescaped again, getQueryDict) and the files as
  // multipart/form-data to `url`, 60 s, with "Content-Length". A file that cannot be read sends
  // nothing (retCode 2). Logs the text parameters, the file paths and sizes.
  std::optional<std::string> httpPostWithFile(const PenFileParts& files, std::string_view url,
                                              std::string_view queryString, uint16_t& retCode);
  // Sends `request` on the calling thread (platform::HttpClient::sendSync): status 200 gives
  // retCode 1 and the body as text (logged "访问接口成功"); any other status or no answer gives
  // retCode 2 and nullopt (logged "访问接口失败，请检查接口访问路径是否正确无误").
  std::optional<std::string> getResponseData(const platform::HttpRequest& request,
                                             uint16_t& retCode);

  // Why the last call sent by sendApiRequest, or the last http* request, brought no answer
  // text: the transport's error (NSURLErrorDomain, failing at the address without its query,
  // which carries the login), or kErrorCodeHttpStatus, kErrorCodeUnreadableFile or
  // kErrorCodeNotAuthorized. nullopt after an answer with status 200, before any call, and for a
  // URL that generateUrlWithType refuses.
  const std::optional<platform::Error>& lastError() const { return lastError_; }

  // "Boundary-" + (PenSdkBase::random32() % 9876599 + 123400).
  static std::string makeBoundary();
  // A multipart body with `boundary`: each field, then each file, as a part that opens with
  // "--" boundary CRLF (CRLF "--" boundary CRLF after the first), a Content-Disposition of
  // form-data with the name (files also with filename = the file name and "Content-Type:
  // application/octet-stream"), an empty line and the content; the last closed by CRLF "--"
  // boundary "--" CRLF. Pure.
  struct FilePart {
    std::string name;
    std::string fileName;
    platform::Data bytes;
  };
  static platform::Data multipartBody(std::string_view boundary,
                                      const platform::Value::Dictionary& fields,
                                      const std::vector<FilePart>& files);

 private:
  std::optional<platform::Error> lastError_;
};

}  // namespace tidora
