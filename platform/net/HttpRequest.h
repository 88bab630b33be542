// A description of one HTTP request: what to send, where, and how to treat time-outs, redirects
// and compression. A plain value: build it, then hand it to HttpClient.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/net/FormEncoding.h"
#include "platform/net/HttpHeaders.h"
#include "platform/net/HttpResponse.h"

namespace platform {

class CookieStore;
class ResponseCache;

// One part of a multipart/form-data body. A part without a file name is a plain field.
struct MultipartPart {
  std::string name;
  std::string filename;
  // Empty: no Content-Type for a plain field, application/octet-stream for a file.
  std::string contentType;
  Data bytes;
};

enum class RedirectPolicy {
  Follow,      // follow up to maxRedirects redirects; the response is the last one
  DontFollow,  // the response is the 3xx itself
  Ask,         // ask shouldFollowRedirect before each redirect
};

struct HttpRequest {
  // Which body the request carries, decided by the fields below: parts win over form fields,
  // form fields over the raw body.
  enum class BodyKind { None, Raw, Form, Multipart };

  std::string method = "GET";
  std::string url;
  HttpHeaders headers;

  // A raw body, sent as is with the Content-Type header of `headers` (application/octet-stream
  // when there is none).
  Data body;
  // Url-encoded as application/x-www-form-urlencoded, or sent as plain parts ahead of `parts`
  // in a multipart body.
  FormFields formFields;
  // Non-empty: the body is multipart/form-data.
  std::vector<MultipartPart> parts;

  // The longest the exchange may take, connecting and any followed redirects included (under
  // RedirectPolicy::Ask each hop gets the whole time anew); 0 or less waits forever.
  double timeoutSeconds = 60.0;

  RedirectPolicy redirectPolicy = RedirectPolicy::Follow;
  // Under RedirectPolicy::Ask: called with each redirect response (status, headers, the URL it
  // came from); true follows it, false ends the request with that response. Runs where the
  // completion would run: the main thread for HttpClient::start, the calling thread for
  // sendSync. Empty: follow.
  std::function<bool(const HttpResponse& redirect)> shouldFollowRedirect;
  int maxRedirects = 10;

  // Offers gzip and deflate and decodes the body the server compressed.
  bool acceptGzip = true;
  // Empty: no User-Agent header.
  std::string userAgent;

  // Once the flag is set (from any thread) the exchange stops and ends with HttpError::Cancelled;
  // one set before the exchange starts ends it at once. This is how a blocking sendSync is cut
  // short: libcurl looks at the flag at least about once a second, also while it waits for an
  // answer. Null: the exchange runs to its end.
  std::shared_ptr<const std::atomic<bool>> cancelFlag;

  // Non-null: a GET is answered from this cache while its stored answer is fresh, asked about
  // with the stored validators when it is stale, and its answer kept for next time (see
  // ResponseCache). A request the cache does not accept (not a GET, or carrying validators of
  // its own) passes it by. Null: every request goes to the server.
  std::shared_ptr<ResponseCache> responseCache;

  // Non-null: every hop of the request (redirects included) sends the store's cookies for its
  // URL, after any "Cookie" field of `headers`, and the store keeps what each hop's answer sets,
  // a failed answer's headers included, before the next hop leaves or the caller hears of it.
  // Redirects under RedirectPolicy::Follow are then followed by the client itself, one hop at a
  // time, so that each hop's cookies are those of its own URL. Null: no cookies go or are kept.
  std::shared_ptr<CookieStore> cookieStore;

  // The most bytes the answer's body may have (after decoding); a longer one ends the exchange
  // with HttpError::TooLarge, its status and headers kept but no body. An answer is outside
  // bytes and is held in memory whole, so every request has a bound unless its caller sets 0
  // (no limit) on purpose; a caller that fetches something larger sets its own.
  static constexpr uint64_t kDefaultMaxBodyBytes = uint64_t{8} << 20;
  uint64_t maxBodyBytes = kDefaultMaxBodyBytes;

  BodyKind bodyKind() const;

  // Ready-made requests for the usual shapes.
  static HttpRequest get(std::string url);
  static HttpRequest postForm(std::string url, FormFields fields);
  static HttpRequest postMultipart(std::string url, FormFields fields,
                                   std::vector<MultipartPart> parts);
  static HttpRequest post(std::string url, Data body, std::string contentType);
  static HttpRequest post(std::string url, std::string_view body, std::string contentType);
};

}  // namespace platform
