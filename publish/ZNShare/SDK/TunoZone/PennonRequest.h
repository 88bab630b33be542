// One HTTP exchange of the Tuno open-platform client: turns a URL, a method and parameters into
// a query, a form body or (for picture uploads) a multipart body, sends it through
// platform::HttpClient, reads the answer under the platform's error conventions and tells its
// delegate. APIBase makes one for every API call.
//
// Life: create, connect(); the delegate hears requestLoading, then (when the server answered)
// requestDidReceiveResponse and requestDidLoadRawResponse, then exactly one of
// requestDidFailWithError and requestDidLoad. While it runs the request keeps itself alive, as
// the connection kept it on the phone; the delegate is not retained, and one that is gone is not
// told. Destroying the last owner of a request whose transfer runs is not possible (the transfer
// owns it); disconnect() drops it silently.
//
// Every line the request logs has its access tokens and open ids masked (maskSecrets).
//
// Main thread only: connect() there, and every callback arrives on the main run loop.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"

namespace platform {
class HttpTask;
namespace ui {
class Image;
}
}  // namespace platform

namespace tidora {

// One parameter value: a text, a picture (sent as PNG) or a block of bytes. Pictures and bytes
// travel only as file parts of a multipart body.
class PennonParamValue {
 public:
  enum class Kind { Text, Image, Data };

  PennonParamValue(const char* text) : kind_(Kind::Text), text_(text) {}
  PennonParamValue(std::string text) : kind_(Kind::Text), text_(std::move(text)) {}
  PennonParamValue(std::string_view text) : kind_(Kind::Text), text_(text) {}
  // A null picture counts as an empty block of bytes.
  PennonParamValue(std::shared_ptr<const platform::ui::Image> image);
  PennonParamValue(platform::Data data) : kind_(Kind::Data), data_(std::move(data)) {}

  Kind kind() const { return kind_; }
  bool isFile() const { return kind_ != Kind::Text; }
  // The text of a Text; empty for files.
  const std::string& text() const { return text_; }
  // The bytes of a file part: the picture as PNG, or the block; empty for a Text.
  platform::Data fileBytes() const;

 private:
  Kind kind_;
  std::string text_;
  std::shared_ptr<const platform::ui::Image> image_;
  platform::Data data_;
};

// Parameters in the order their names were first set; setting a name again replaces its value
// in place. Serialisation follows this order.
class PennonParams {
 public:
  using Entry = std::pair<std::string, PennonParamValue>;

  PennonParams() = default;
  PennonParams(std::initializer_list<Entry> entries);

  void set(std::string name, PennonParamValue value);
  // The value of `name`, or null.
  const PennonParamValue* find(std::string_view name) const;
  const std::vector<Entry>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }

 private:
  std::vector<Entry> entries_;
};

class PennonRequest;

// What a request tells the object that made it. Every method is optional. Main thread.
class PennonRequestDelegate {
 public:
  virtual ~PennonRequestDelegate() = default;
  // connect() began.
  virtual void requestLoading(PennonRequest& request) {}
  // The server answered: status and headers (the status is not judged).
  virtual void requestDidReceiveResponse(PennonRequest& request,
                                         const platform::HttpResponse& response) {}
  // The transport's error (NSURLErrorDomain, platform/net/UrlError.h), or a "pennonErrDomain"
  // error made from the answer (parseJsonResponse).
  virtual void requestDidFailWithError(PennonRequest& request, const platform::Error& error) {}
  // The answer read: the parsed object or array, or the raw body as a data value when it was no
  // JSON; then the raw body.
  virtual void requestDidLoad(PennonRequest& request, const platform::Value& result,
                              const platform::Data& data) {}
  // The whole answer body, before it is read.
  virtual void requestDidLoadRawResponse(PennonRequest& request, const platform::Data& data) {}
};

class PennonRequest : public std::enable_shared_from_this<PennonRequest> {
 public:
  static constexpr std::string_view kErrorDomain = "pennonErrDomain";
  // The code of every error the answer makes but an "error_code" one.
  static constexpr int64_t kErrorCodeGeneral = 10000;
  static constexpr std::string_view kBoundary = "yj1ML9egamo994SN88fa6d17i2E1xVo9gR61PSE0";
  static constexpr std::string_view kUserAgent = "PennonConnect";
  static constexpr double kTimeoutSeconds = 180;
  // The most of an answer's body read: the service answers a few kilobytes of JSON.
  static constexpr uint64_t kMaxAnswerBytes = uint64_t{2} << 20;

  // A request with these values, not yet sent. The delegate is not retained.
  static std::shared_ptr<PennonRequest> getRequestWithParams(
      PennonParams params, std::string httpMethod, std::weak_ptr<PennonRequestDelegate> delegate,
      std::string url);

  // `baseURL`, then "&" when it already has a query and "?" otherwise, then the text parameters
  // as name=value joined with "&" (values percent-escaped in UTF-8, everything but
  // ALPHA / DIGIT / "-._~" escaped; names as they are). Pictures and bytes are left out, and for
  // "GET" that is logged ("can not use GET to upload a file"). With no pairs the URL ends with
  // the joint.
  static std::string serializeURL(std::string_view baseURL, const PennonParams& params,
                                  std::string_view httpMethod = "GET");
  // Appends `text`'s UTF-8 bytes to `body`.
  static void utfAppendBody(platform::Data& body, std::string_view text);
  // The domain's error with `code` and `userInfo`.
  static platform::Error formError(int64_t code, platform::Value userInfo);
  // What the phone showed for an error: its "NSLocalizedDescription", or the system's generic
  // sentence naming domain and code.
  static std::string localizedDescription(const platform::Error& error);
  // `text` with the values of credentials (query or form pairs, JSON members) cut to their
  // first characters as platform::maskSecrets cuts them, so logs never carry one whole: access
  // tokens, open ids, open keys, OAuth 1 tokens and signatures, app and client secrets.
  static std::string maskSecrets(std::string_view text);
  // The same, and every occurrence of each non-empty text of `literals`, as it is or escaped as
  // escapeValue escapes it, cut the same way: for secrets a caller knows but no name marks.
  static std::string maskSecrets(std::string_view text, std::span<const std::string> literals);
  // `text`'s UTF-8 bytes with letters, digits and "-._~" kept and every other byte written as "%"
  // and two upper-case hex digits: how serializeURL escapes a value.
  static std::string escapeValue(std::string_view text);

  // Reads an answer body, in this order: decoded as UTF-8, else as GB 18030; "true" is
  // {"result": "true"}; "false" is error 10000 ({"error_msg": "This operation can not be
  // completed"}); an array is returned; an object whose "err" holds a "code" with a non-zero
  // integer value is error 10000 (the object as details); an object with "error_code" is an
  // error of that integer code; an object with "error_msg" or "error_reason" is error 10000 and
  // is returned as well; any other object is returned. Text that is no JSON object or array (an
  // empty body, bytes valid in neither encoding) gives nullopt and no error. Errors go to
  // *error when `error` is given; without it those cases answer nullopt. Logs the text.
  static std::optional<platform::Value> parseJsonResponse(const platform::Data& data,
                                                          std::optional<platform::Error>* error);
  // The body as text: UTF-8, else GB 18030, else nullopt.
  static std::optional<std::string> decodeBody(const platform::Data& data);

  ~PennonRequest();
  PennonRequest(const PennonRequest&) = delete;
  PennonRequest& operator=(const PennonRequest&) = delete;

  // Tells the delegate requestLoading, logs method and URL, and sends urlRequest(). A request
  // already running is dropped first, silently.
  void connect();
  // Drops the running transfer: the delegate hears nothing more of it.
  void disconnect();
  // True from connect() until the outcome is told or the request is dropped.
  bool loading() const { return connection_ != 0; }

  // The request connect() sends: the serialised URL for "GET", the URL as given otherwise; no
  // cache; kTimeoutSeconds; "User-Agent: PennonConnect". A "POST" to a URL containing
  // "upload_pic" carries generatePostBody() as multipart/form-data with kBoundary; any other
  // "POST" carries generateOtherPostBody() as application/x-www-form-urlencoded.
  platform::HttpRequest urlRequest() const;
  // The multipart body: "--" kBoundary CRLF, the text fields in order, then the files, each part
  // named (files also with filename = the name; pictures image/png, bytes content/unknown),
  // parts separated by CRLF "--" kBoundary CRLF and the last closed by CRLF "--" kBoundary "--"
  // CRLF.
  platform::Data generatePostBody() const;
  // The form body: the text parameters as escaped pairs joined with "&", as UTF-8.
  platform::Data generateOtherPostBody() const;

  // The answer's ending: requestDidLoadRawResponse, the parse, then requestDidFailWithError or
  // requestDidLoad (the raw body as result when the parse gave none). An answer that came with
  // `statusCode` other than 2xx and made neither an error nor an object with content fails with
  // error kErrorCodeGeneral naming that status (platform::httpStatusDetails), rather than as
  // content the server got wrong.
  void handleResponseData(const platform::Data& data, int statusCode = 200);
  // Tells the delegate of `error`.
  void failWithError(const platform::Error& error);

  const std::string& url() const { return url_; }
  void setUrl(std::string url) { url_ = std::move(url); }
  const std::string& httpMethod() const { return httpMethod_; }
  void setHttpMethod(std::string method) { httpMethod_ = std::move(method); }
  const PennonParams& params() const { return params_; }
  void setParams(PennonParams params) { params_ = std::move(params); }
  std::shared_ptr<PennonRequestDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<PennonRequestDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

 private:
  PennonRequest() = default;
  void didComplete(uint64_t connection, const platform::HttpResponse& response);

  std::string url_;
  std::string httpMethod_;
  PennonParams params_;
  std::weak_ptr<PennonRequestDelegate> delegate_;
  std::shared_ptr<platform::HttpTask> task_;
  // The number of the running transfer; 0 when none runs.
  uint64_t connection_ = 0;
};

}  // namespace tidora
