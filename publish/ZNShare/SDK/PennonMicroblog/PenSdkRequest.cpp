/*
 * Turns one API call into an HTTP request, sends it while the caller waits and hands back the body
 * of a status-200 answer. sendApiRequest checks the session's credentials, lets the builder of its
 * OAuth flavour split the call into an address and a query string, and passes both to the GET,
 * form or multipart sender; these three end in getResponseData. The query string leaves the
 * builders already escaped, so the senders must not escape its values again. lastError_ is the one
 * state kept between calls, so a caller has to read it before the next call.
 */
#include "publish/ZNShare/SDK/PennonMicroblog/PenSdkRequest.h"

#include <algorithm>
#include <cmath>

#include "platform/crypto/Digest.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/SecretMask.h"
#include "platform/foundation/Strings.h"
#include "platform/net/HttpClient.h"
#include "platform/net/UrlError.h"
#include "publish/ZNShare/SDK/PennonMicroblog/NSData+PenBase64.h"
#include "publish/ZNShare/SDK/PennonMicroblog/NSString+PenEncoding.h"
#include "publish/ZNShare/SDK/PennonMicroblog/NSURL+PenAdditions.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenSdkBase.h"
#include "publish/ZNShare/SDK/openAuthBase.h"

namespace tidora {
namespace {

// An empty text counts as missing, so a session whose token is "" is treated as not authorised.
bool present(const std::optional<std::string>& value) {
  return value && !value->empty();
}

// The scheme, "://", host, ":" port when the URL names one, and path of `url`.
std::string normalisedUrl(std::string_view url) {
  std::string scheme;
  if (const size_t end = url.find("://"); end != std::string_view::npos) {
    scheme = std::string(url.substr(0, end + 3));
    url.remove_prefix(end + 3);
  }
  url = url.substr(0, url.find_first_of("?#"));
  const size_t pathStart = url.find('/');
  std::string_view authority = url.substr(0, pathStart);
  const std::string_view path =
      pathStart == std::string_view::npos ? std::string_view() : url.substr(pathStart);
  // Only the part before the first "/" is searched, so an "@" in the path stays. The user name is
  // dropped from the signed address and, through getRequestUrl, from the one that is called.
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  return scheme + std::string(authority) + std::string(path);
}

// Gives the file name sent with a part, so the local folders stay out of the request: "/tmp/a.jpg"
// gives "a.jpg", and a path without a slash is used whole.
std::string lastPathComponent(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// `url` as PenAdditions::generateUrlWithType makes it; nullopt, with `retCode` set to a failure,
// when it makes none.
std::optional<std::string> typedTarget(std::string_view url, uint16_t& retCode) {
  std::optional<std::string> target = PenAdditions::generateUrlWithType(std::string(url));
  if (!target) retCode = PenSdkRequest::kRetFailure;
  return target;
}

void appendText(platform::Data& body, std::string_view text) {
  body.insert(body.end(), text.begin(), text.end());
}

}  // namespace

std::optional<std::string> PenSdkRequest::sendApiRequest(
    std::string_view url, std::string_view httpMethod, const openAuthBase& oauth,
    const PennonParams& params, const PenFileParts& files, uint16_t oauthType, uint16_t& retCode) {
  // This return comes before the reset, so an empty URL or method leaves the previous call's
  // lastError() standing.
  if (url.empty() || httpMethod.empty()) return std::nullopt;
  lastError_.reset();
  PenSdkBase::log("request api url is " + std::string(url));
  const bool oauth1 = oauthType == kOauth1;
  const bool authorised = oauth1 ? present(oauth.accessToken()) && present(oauth.accessSecret())
                                 : present(oauth.accessToken()) && present(oauth.openid());
  if (!authorised) {
    PenSdkBase::log(kNotAuthorizedLog);
    PenSdkBase::showMessageBox(kNotAuthorizedMessage);
    // retCode still has the caller's value here, so lastError() with code 3 is what tells this
    // stop from a request that was sent and failed.
    lastError_ = platform::Error(std::string(kErrorDomain), kErrorCodeNotAuthorized,
                                 platform::Value::Dictionary{{"NSLocalizedDescription",
                                                              std::string(kNotAuthorizedMessage)}});
    return std::nullopt;
  }
  std::string queryString;
  // The two builders divide the call differently. The OAuth 1 address has no query, and everything
  // signed, with the signature, is in queryString; the OAuth 2 address already carries "?" and the
  // credentials, and queryString holds only the call's own parameters. httpGet needs oauthType for
  // this reason.
  const std::string requestUrl =
      oauth1 ? getRequestUrl(url, httpMethod, oauth.appKey().value_or(""),
                             oauth.appSecret().value_or(""), oauth.accessToken(),
                             oauth.accessSecret(), params, &queryString)
             : getOauth2RequestUrl(url, httpMethod, oauth.appKey().value_or(""),
                                   oauth.accessToken().value_or(""), oauth.openid().value_or(""),
                                   params, &queryString);
  // The order matters: a GET goes out without looking at `files`, and whatever is not exactly
  // "GET" is sent as a POST.
  if (httpMethod == "GET") return httpGet(requestUrl, queryString, oauthType, retCode);
  if (!files.empty()) return httpPostWithFile(files, requestUrl, queryString, retCode);
  return httpPost(requestUrl, queryString, retCode);
}

std::string PenSdkRequest::getOauth2RequestUrl(std::string_view url,
                                               std::string_view /*httpMethod*/,
                                               std::string_view appkey,
                                               std::string_view accessToken,
                                               std::string_view openid, const PennonParams& params,
                                               std::string* queryString) {
  const PennonParams authentication = {
      {"oauth_consumer_key", appkey},          {"access_token", accessToken}, {"openid", openid},
      {"clientip", PenSdkBase::getClientIp()}, {"oauth_version", "2.p"},      {"scope", "all"},
  };
  // This count includes file entries, which connectParams leaves out of the text.
  PenSdkBase::log("params count is " + std::to_string(params.entries().size()));
  if (queryString) *queryString = connectParams(params);
  // The "?" is added without a look at `url`, so the caller must pass an address that has no query
  // of its own.
  return std::string(url) + "?" + connectParams(authentication);
}

std::string PenSdkRequest::getRequestUrl(std::string_view url, std::string_view httpMethod,
                                         std::string_view appkey, std::string_view appSecret,
                                         const std::optional<std::string>& accessToken,
                                         const std::optional<std::string>& accessSecret,
                                         const PennonParams& params, std::string* queryString) {
  // The pairs added here do not reach the signature through the address: normalisedUrl cuts them
  // off again, and generateRequestSignature takes the parameters from signedParams.
  std::string text(url);
  if (const std::string pairs = connectParams(params); !pairs.empty()) text += "?" + pairs;
  // Escapes what may not stand in a URL at all; what the pairs escaped stays escaped.
  const std::optional<std::string> urlObject = PenAdditions::generateUrlWithType(
      platform::percentEncode(text, platform::AsciiSet::urlQueryAllowed().with("#")));

  // Works on a copy, so the caller's parameters do not gather a nonce and a time that belong to
  // one request only.
  PennonParams signedParams = params;
  // The remainder runs from 0 to 9999998, so the nonce lies between 123456 and 10123454.
  signedParams.set("oauth_nonce", std::to_string(PenSdkBase::random32() % 9999999u + 123456u));
  // The cast to a whole number keeps decimals out of the text: 12.9 seconds gives "12", where
  // to_string of the floored double would write "12.000000".
  signedParams.set(
      "oauth_timestamp",
      std::to_string(static_cast<int64_t>(std::floor(platform::Clock::current().seconds()))));
  signedParams.set("oauth_version", "1.0");
  signedParams.set("oauth_signature_method", "HMAC-SHA1");
  signedParams.set("oauth_consumer_key", appkey);
  // sendApiRequest has already insisted on a token for OAuth 1; the test serves callers that sign
  // without one.
  if (present(accessToken)) signedParams.set("oauth_token", *accessToken);

  std::string normalUrl;
  std::string normalQuery;
  const std::string signature =
      generateRequestSignature(urlObject.value_or(""), appSecret, accessSecret, httpMethod,
                               signedParams, &normalUrl, &normalQuery);
  // The signature is computed over normalQuery, so it can only be added afterwards. It has to be
  // escaped: the 20 bytes of an HMAC-SHA1 end in "=" as Base64 and may contain "+" and "/", which
  // mean something else in a query or form.
  if (queryString) {
    *queryString = normalQuery + "&oauth_signature=" + PenEncoding::URLEncodedString(signature);
  }
  return normalUrl;
}

std::string PenSdkRequest::generateRequestSignature(
    std::string_view url, std::string_view appSecret,
    const std::optional<std::string>& accessSecret, std::string_view httpMethod,
    const PennonParams& params, std::string* normalUrl, std::string* normalQueryString) {
  const std::string baseUrl = normalisedUrl(url);
  std::vector<std::pair<std::string, std::string>> pairs;
  // File entries are not signed; only text parameters enter the sorted query.
  for (const auto& [name, value] : params.entries()) {
    if (!value.isFile()) pairs.emplace_back(name, value.text());
  }
  // Sorting comes before escaping and goes by bytes, so capitals precede small letters: "Page"
  // stands before "format". The receiver must arrive at the same order, or its signature differs.
  std::sort(pairs.begin(), pairs.end());
  std::string query;
  for (const auto& [name, value] : pairs) {
    if (!query.empty()) query += '&';
    query += name + "=" + PenEncoding::URLEncodedString(value);
  }
  // The query is escaped as a whole although its values already are: "a=1&b=2" becomes
  // "a%3D1%26b%3D2", which leaves the two joining "&" as the only bare ones. The method is used as
  // passed, so its case changes the signature.
  const std::string base = std::string(httpMethod) + "&" + PenEncoding::URLEncodedString(baseUrl) +
                           "&" + PenEncoding::URLEncodedString(query);
  // The "&" stays even when there is no access secret: an app secret "s" then gives the key "s&".
  const std::string key = PenEncoding::URLEncodedString(appSecret) + "&" +
                          PenEncoding::URLEncodedString(accessSecret.value_or(""));
  // Callers get the very texts that were signed and must send these; a query joined in another
  // order would not match the signature.
  if (normalUrl) *normalUrl = baseUrl;
  if (normalQueryString) *normalQueryString = query;
  return PenBase64::base64EncodedString(platform::hmacSha1(key, base));
}

std::string PenSdkRequest::connectParams(const PennonParams& params) {
  std::string joined;
  // The separator depends on what has been written, not on the position, so a skipped file leaves
  // no stray "&": a=1, a file, b=2 gives "a=1&b=2". Names are written unescaped and must therefore
  // be plain.
  for (const auto& [name, value] : params.entries()) {
    if (value.isFile()) continue;
    if (!joined.empty()) joined += '&';
    joined += name + "=" + PenEncoding::URLEncodedString(value.text());
  }
  return joined;
}

std::optional<std::string> PenSdkRequest::httpGet(std::string_view url,
                                                  std::string_view queryString, uint16_t oauthType,
                                                  uint16_t& retCode) {
  std::string text(url);
  // The OAuth 2 address already has its "?", so the call's parameters continue it with "&"; the
  // OAuth 1 address was cut at the path and needs the "?". An empty query adds no separator.
  if (!queryString.empty()) {
    text += (oauthType == kOauth1 ? "?" : "&") + std::string(queryString);
  }
  const std::optional<std::string> target = typedTarget(text, retCode);
  if (!target) return std::nullopt;
  platform::HttpRequest request = platform::HttpRequest::get(*target);
  request.timeoutSeconds = kTimeoutSeconds;
  request.maxBodyBytes = kMaxAnswerBytes;
  return getResponseData(request, retCode);
}

std::optional<std::string> PenSdkRequest::httpPost(std::string_view url,
                                                   std::string_view queryString,
                                                   uint16_t& retCode) {
  const std::optional<std::string> target = typedTarget(url, retCode);
  if (!target) return std::nullopt;
  // Despite its label this line logs the form body; getResponseData logs the address.
  PenSdkBase::log("request url: " + std::string(queryString));
  platform::HttpRequest request =
      platform::HttpRequest::post(*target, queryString, "application/x-www-form-urlencoded");
  request.timeoutSeconds = kTimeoutSeconds;
  request.maxBodyBytes = kMaxAnswerBytes;
  return getResponseData(request, retCode);
}

std::optional<std::string> PenSdkRequest::httpPostWithFile(const PenFileParts& files,
                                                           std::string_view url,
                                                           std::string_view queryString,
                                                           uint16_t& retCode) {
  const std::optional<std::string> target = typedTarget(url, retCode);
  if (!target) return std::nullopt;
  // A multipart body carries values as they are, so the escaped pairs are taken apart and
  // unescaped; otherwise the service would receive "%26" where the user typed "&".
  const platform::Value::Dictionary fields = PenAdditions::getQueryDict(queryString);
  for (const auto& [name, value] : fields) {
    const std::string* text = value.stringPtr();
    const std::string shown = text ? *text : std::string();
    PenSdkBase::log("param " + name + " = " +
                    (platform::isSecretName(name) ? platform::maskSecret(shown) : shown));
  }
  std::vector<FilePart> parts;
  for (const auto& [name, path] : files) {
    // All files are read before anything is sent. Each is held whole in memory and copied once
    // more into the body, so a large file counts about twice.
    std::optional<platform::Data> bytes = platform::readFile(path);
    if (!bytes) {
      // A picture that is gone is no post: nothing half-made goes out.
      PenSdkBase::log("can not read file " + path);
      retCode = kRetFailure;
      lastError_ =
          platform::Error(std::string(kErrorDomain), kErrorCodeUnreadableFile,
                          platform::Value::Dictionary{
                              {"NSLocalizedDescription", "the file " + path + " cannot be read"}});
      return std::nullopt;
    }
    PenSdkBase::log("file " + path + " size " + std::to_string(bytes->size()));
    // The bytes are moved out here, which is why the size is logged first.
    parts.push_back({name, lastPathComponent(path), std::move(*bytes)});
  }
  // The body and the Content-Type header must name the same boundary, so it is made once and
  // passed to both.
  const std::string boundary = makeBoundary();
  platform::HttpRequest request;
  request.method = "POST";
  request.url = *target;
  request.timeoutSeconds = kFileTimeoutSeconds;
  request.maxBodyBytes = kMaxAnswerBytes;
  request.body = multipartBody(boundary, fields, parts);
  request.headers.set("Content-Type", "multipart/form-data; boundary=" + boundary);
  // Content-Length is taken from the finished body, so the body must be set before this line and
  // not change after it.
  request.headers.set("Content-Length", std::to_string(request.body.size()));
  return getResponseData(request, retCode);
}

std::optional<std::string> PenSdkRequest::getResponseData(const platform::HttpRequest& request,
                                                          uint16_t& retCode) {
  // The URL carries the login; the log masks it.
  PenSdkBase::log(request.method + " " + request.url);
  const platform::HttpResponse response = platform::HttpClient::sendSync(request);
  // ok() only says that an answer arrived; a 404 passes it and fails on the status. Other success
  // codes, such as 204, count as failures too.
  if (response.ok() && response.statusCode == 200) {
    retCode = kRetSuccess;
    // sendApiRequest has cleared the error already; this serves callers that use the http* methods
    // directly.
    lastError_.reset();
    PenSdkBase::log("访问接口成功");
    return response.bodyString();
  }
  retCode = kRetFailure;
  // The query carries the login: the address the error names stops before it.
  const std::string address = request.url.substr(0, request.url.find('?'));
  lastError_ = response.ok()
                   ? platform::Error(std::string(kErrorDomain), kErrorCodeHttpStatus,
                                     platform::httpStatusDetails(response.statusCode, address))
                   : platform::urlError(response, address);
  PenSdkBase::log("访问接口失败，请检查接口访问路径是否正确无误");
  return std::nullopt;
}

std::string PenSdkRequest::makeBoundary() {
  // The remainder runs from 0 to 9876598, so the number lies between 123400 and 9999998.
  return "Boundary-" + std::to_string(PenSdkBase::random32() % 9876599u + 123400u);
}

// With the boundary B and one field a=1 the body is: --B CRLF, the Content-Disposition line, CRLF
// CRLF, 1, CRLF, --B-- CRLF. Fields come before files.
platform::Data PenSdkRequest::multipartBody(std::string_view boundary,
                                            const platform::Value::Dictionary& fields,
                                            const std::vector<FilePart>& files) {
  const std::string delimiter = "--" + std::string(boundary);
  platform::Data body;
  // The body starts with the first delimiter, which strict readers ask for; each later one
  // follows the CRLF that ends the part before it.
  const auto openPart = [&](const std::string& headers) {
    // An empty body marks the first part, so nothing may be written to the body before the first
    // call of openPart.
    appendText(body, (body.empty() ? "" : "\r\n") + delimiter + "\r\n" + headers + "\r\n\r\n");
  };
  for (const auto& [name, value] : fields) {
    openPart("Content-Disposition: form-data; name=\"" + name + "\"");
    // A field whose value is not text still gets its part, with empty content.
    if (const std::string* text = value.stringPtr()) appendText(body, *text);
  }
  for (const FilePart& file : files) {
    openPart("Content-Disposition: form-data; name=\"" + file.name + "\"; filename=\"" +
             file.fileName + "\"\r\nContent-Type: application/octet-stream");
    // The bytes go in unchanged, with no Base64 or other transfer encoding.
    body.insert(body.end(), file.bytes.begin(), file.bytes.end());
  }
  // The closing delimiter: without it a strict reader takes the last part as cut off.
  appendText(body, (body.empty() ? "" : "\r\n") + delimiter + "--\r\n");
  return body;
}

}  // namespace tidora
