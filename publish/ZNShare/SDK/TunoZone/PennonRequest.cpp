/*
 * Builds one HTTP request from named parameters, sends it and turns the answer into a JSON value,
 * raw bytes or an error for a delegate. connect() starts the transfer, didComplete() takes its
 * end, and handleResponseData() parses the body and reports the outcome. The delegate is held
 * weakly and looked up again before every callback, so it may go away at any time. A connection
 * number, 0 when idle, ties a completion to the transfer that started it, so an answer from a
 * cancelled or replaced transfer is dropped.
 */
#include "publish/ZNShare/SDK/TunoZone/PennonRequest.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/NumberParsing.h"
#include "platform/foundation/SecretMask.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/TextEncoding.h"
#include "platform/net/HttpClient.h"
#include "platform/net/UrlError.h"
#include "platform/ui/Image.h"

namespace tidora {
namespace {

// A field read as the phone's intValue read it: a number's value, a text's leading integer,
// 0 for anything else.
int64_t pennonIntValue(const platform::Value& value) {
  if (value.isNumber()) return value.asInteger().value_or(0);
  if (const std::string* text = value.stringPtr()) return platform::longLongValue(*text);
  return 0;
}

std::string pennonEscaped(std::string_view text) {
  return platform::percentEncode(text, platform::AsciiSet::unreserved());
}

// Only values are escaped, so names must already be fit for a URL. Files are skipped: a=1, a file
// and c="x y" give "a=1&c=x%20y".
std::string pennonPairs(const PennonParams& params) {
  std::string pairs;
  for (const auto& [name, value] : params.entries()) {
    if (value.isFile()) continue;
    if (!pairs.empty()) pairs += '&';
    pairs += name + '=' + pennonEscaped(value.text());
  }
  return pairs;
}

void pennonLog(std::string_view line) {
  // An answer may be long: it is masked only when the line goes somewhere.
  if (!platform::SystemLog::isEnabled()) return;
  platform::SystemLog::write(PennonRequest::maskSecrets(line));
}

}  // namespace

// A null image becomes an empty Data value, so fileBytes() never follows a null pointer. kind_ has
// to be declared before image_, since it tests the pointer that image_ then moves away.
PennonParamValue::PennonParamValue(std::shared_ptr<const platform::ui::Image> image)
    : kind_(image ? Kind::Image : Kind::Data), image_(std::move(image)) {}

platform::Data PennonParamValue::fileBytes() const {
  if (kind_ == Kind::Image) return image_->pngData();
  return data_;
}

PennonParams::PennonParams(std::initializer_list<Entry> entries) {
  for (const auto& [name, value] : entries) set(name, value);
}

// A known name gets its new value in its old place, so setting a, b and a again leaves a first.
// The order is kept because the query and the bodies are written in it.
void PennonParams::set(std::string name, PennonParamValue value) {
  for (auto& entry : entries_) {
    if (entry.first == name) {
      entry.second = std::move(value);
      return;
    }
  }
  entries_.emplace_back(std::move(name), std::move(value));
}

// The pointer leads into entries_, so a later set() may change the value behind it or make it
// invalid.
const PennonParamValue* PennonParams::find(std::string_view name) const {
  for (const auto& entry : entries_) {
    if (entry.first == name) return &entry.second;
  }
  return nullptr;
}

// The request is owned by a shared_ptr from the start, which connect() needs for
// shared_from_this(). Nothing is sent until connect() is called.
std::shared_ptr<PennonRequest> PennonRequest::getRequestWithParams(
    PennonParams params, std::string httpMethod, std::weak_ptr<PennonRequestDelegate> delegate,
    std::string url) {
  std::shared_ptr<PennonRequest> request(new PennonRequest());
  request->params_ = std::move(params);
  request->httpMethod_ = std::move(httpMethod);
  request->delegate_ = std::move(delegate);
  request->url_ = std::move(url);
  return request;
}

std::string PennonRequest::serializeURL(std::string_view baseURL, const PennonParams& params,
                                        std::string_view httpMethod) {
  // An address that already has a query is continued: "/p?x=1" with a=2 gives "/p?x=1&a=2".
  const std::string_view joint = baseURL.find('?') == std::string_view::npos ? "?" : "&";
  if (httpMethod == "GET") {
    for (const auto& entry : params.entries()) {
      if (entry.second.isFile()) pennonLog("can not use GET to upload a file");
    }
  }
  return std::string(baseURL) + std::string(joint) + pennonPairs(params);
}

void PennonRequest::utfAppendBody(platform::Data& body, std::string_view text) {
  body.insert(body.end(), text.begin(), text.end());
}

platform::Error PennonRequest::formError(int64_t code, platform::Value userInfo) {
  return platform::Error(std::string(kErrorDomain), code, std::move(userInfo));
}

std::string PennonRequest::localizedDescription(const platform::Error& error) {
  if (const std::string* text = error.userInfo["NSLocalizedDescription"].stringPtr()) return *text;
  return "The operation couldn\u2019t be completed. (" + error.domain + " error " +
         std::to_string(error.code) + ".)";
}

std::string PennonRequest::maskSecrets(std::string_view text) {
  return platform::maskSecrets(text);
}

std::string PennonRequest::maskSecrets(std::string_view text,
                                       std::span<const std::string> literals) {
  std::vector<std::string> secrets;
  for (const std::string& literal : literals) {
    if (literal.empty()) continue;
    secrets.push_back(literal);
    // A secret may stand in a line as it is or percent-encoded in an address, so both forms are
    // masked: "a b" also adds "a%20b". An empty literal is skipped above, as it would match
    // everywhere.
    if (std::string escaped = escapeValue(literal); escaped != literal) {
      secrets.push_back(std::move(escaped));
    }
  }
  return platform::maskSecrets(text, secrets);
}

std::string PennonRequest::escapeValue(std::string_view text) {
  return pennonEscaped(text);
}

std::optional<std::string> PennonRequest::decodeBody(const platform::Data& data) {
  const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
  // UTF-8 is tried first because many UTF-8 texts would also decode as GB18030, but into the wrong
  // characters.
  if (platform::isValidUtf8(bytes)) return std::string(bytes);
  return platform::decodeGB18030(bytes);
}

// Callers must look at the error first. Nothing returned without an error means the body is no
// JSON object or array, and an answer with only "error_msg" or "error_reason" gives both a value
// and an error.
std::optional<platform::Value> PennonRequest::parseJsonResponse(
    const platform::Data& data, std::optional<platform::Error>* error) {
  const std::optional<std::string> text = decodeBody(data);
  pennonLog("response: " + text.value_or("(null)"));
  if (!text) return std::nullopt;
  if (*text == "true") return platform::Value(platform::Value::Dictionary{{"result", "true"}});
  if (*text == "false") {
    if (error) {
      *error = formError(
          kErrorCodeGeneral,
          platform::Value::Dictionary{{"error_msg", "This operation can not be completed"}});
    }
    return std::nullopt;
  }
  std::optional<platform::Value> parsed = platform::parseJson(*text);
  // Only an object or an array is an answer; a bare string or number is text like any other.
  if (!parsed || !(parsed->isDictionary() || parsed->isArray())) return std::nullopt;
  if (parsed->isArray()) return parsed;
  const platform::Value& err = (*parsed)["err"];
  // A code of 0, as a number or as text, is no failure, and parsing goes on.
  if (err.isDictionary() && pennonIntValue(err["code"]) != 0) {
    if (error) *error = formError(kErrorCodeGeneral, *parsed);
    return std::nullopt;
  }
  // Here the key alone makes it a failure, whatever its value: {"error_code":-9035} gives an error
  // with code -9035.
  if (parsed->contains("error_code")) {
    if (error) *error = formError(pennonIntValue((*parsed)["error_code"]), *parsed);
    return std::nullopt;
  }
  if (parsed->contains("error_msg") || parsed->contains("error_reason")) {
    if (!error) return std::nullopt;
    *error = formError(kErrorCodeGeneral, *parsed);
  }
  return parsed;
}

PennonRequest::~PennonRequest() {
  disconnect();
}

platform::HttpRequest PennonRequest::urlRequest() const {
  platform::HttpRequest request;
  request.url = httpMethod_ == "GET" ? serializeURL(url_, params_, httpMethod_) : url_;
  request.method = httpMethod_;
  // No cache is given: every request goes to the server.
  request.timeoutSeconds = kTimeoutSeconds;
  request.maxBodyBytes = kMaxAnswerBytes;
  request.headers.set("User-Agent", std::string(kUserAgent));
  if (httpMethod_ == "POST") {
    // The address decides the form of the body. Any other POST goes out as plain pairs, which
    // leave files out.
    if (url_.find("upload_pic") != std::string::npos) {
      request.headers.set("Content-Type",
                          "multipart/form-data; boundary=" + std::string(kBoundary));
      request.body = generatePostBody();
    } else {
      // The type the phone gave a posted body it was told nothing about.
      request.headers.set("Content-Type", "application/x-www-form-urlencoded");
      request.body = generateOtherPostBody();
    }
  }
  return request;
}

// The opening boundary is written at once, so the first part adds only a line break and later
// parts a full boundary line. With boundary B and two parts the body runs --B, part, --B, part,
// --B--, and with none it is just --B--. Text parts come before files.
platform::Data PennonRequest::generatePostBody() const {
  const std::string boundary(kBoundary);
  platform::Data body;
  utfAppendBody(body, "--" + boundary);
  bool first = true;
  auto openPart = [&](const std::string& header) {
    utfAppendBody(body, first ? "\r\n" : "\r\n--" + boundary + "\r\n");
    first = false;
    utfAppendBody(body, header);
  };
  for (const auto& [name, value] : params_.entries()) {
    if (value.isFile()) continue;
    openPart("Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n");
    utfAppendBody(body, value.text());
  }
  for (const auto& [name, value] : params_.entries()) {
    if (!value.isFile()) continue;
    const bool image = value.kind() == PennonParamValue::Kind::Image;
    openPart("Content-Disposition: form-data; name=\"" + name + "\"; filename=\"" + name +
             "\"\r\n" +
             (image ? "Content-Type: image/png\r\n\r\n" : "Content-Type: content/unknown\r\n\r\n"));
    // Kept in a local because fileBytes() returns a new copy each time, and begin() and end() must
    // belong to the same one.
    const platform::Data bytes = value.fileBytes();
    body.insert(body.end(), bytes.begin(), bytes.end());
  }
  utfAppendBody(body, first ? "--\r\n" : "\r\n--" + boundary + "--\r\n");
  return body;
}

platform::Data PennonRequest::generateOtherPostBody() const {
  platform::Data body;
  utfAppendBody(body, pennonPairs(params_));
  return body;
}

void PennonRequest::connect() {
  disconnect();
  if (auto delegate = delegate_.lock()) delegate->requestLoading(*this);
  platform::HttpRequest request = urlRequest();
  pennonLog(httpMethod_ + " " + request.url);
  // Counting starts at 1, which leaves 0 free to mean no connection. The counter is shared by all
  // requests and is not atomic, so connect() must not run on two threads at once.
  static uint64_t lastConnection = 0;
  const uint64_t connection = ++lastConnection;
  connection_ = connection;
  // The completion holds the request, as the phone's connection held its delegate.
  task_ = platform::HttpClient::shared().start(
      std::move(request),
      [self = shared_from_this(), connection](const platform::HttpResponse& response) {
        self->didComplete(connection, response);
      });
}

void PennonRequest::disconnect() {
  // The number is cleared before the cancel, so a completion that still arrives no longer matches
  // and is ignored.
  connection_ = 0;
  if (!task_) return;
  task_->cancel();
  task_.reset();
}

void PennonRequest::didComplete(uint64_t connection, const platform::HttpResponse& response) {
  if (connection_ != connection) return;
  if (!response.ok()) {
    // The state is cleared before the delegate hears of the failure, so a delegate that calls
    // connect() from its callback does not have the new transfer wiped out afterwards.
    connection_ = 0;
    task_.reset();
    // The address of a GET holds the token in its query, so it is masked before it becomes part of
    // the error.
    failWithError(platform::urlError(response, maskSecrets(urlRequest().url)));
    return;
  }
  if (auto delegate = delegate_.lock()) delegate->requestDidReceiveResponse(*this, response);
  // A delegate may drop or restart the request: nothing more of this transfer is told then.
  if (connection_ != connection) return;
  connection_ = 0;
  task_.reset();
  handleResponseData(response.body, response.statusCode);
}

void PennonRequest::handleResponseData(const platform::Data& data, int statusCode) {
  if (auto delegate = delegate_.lock()) delegate->requestDidLoadRawResponse(*this, data);
  // The raw callback may have released the delegate, and then there is no one left to parse for.
  if (!delegate_.lock()) return;
  std::optional<platform::Error> error;
  std::optional<platform::Value> result = parseJsonResponse(data, &error);
  // Only a non-empty object counts as content. With status 500, {"ret":3} is still delivered as an
  // answer, while an array, {} or an HTML page becomes an error.
  const bool content = result && result->isDictionary() && result->size() > 0;
  if (!error && !content && (statusCode < 200 || statusCode >= 300)) {
    // A refusal or a failure of the service (a 413, a 500 page) is no content the server got
    // wrong: the error names the status, and the address without the query a token travels in.
    error = formError(kErrorCodeGeneral,
                      platform::httpStatusDetails(statusCode, url_.substr(0, url_.find('?'))));
  }
  if (error) {
    failWithError(*error);
    return;
  }
  if (auto delegate = delegate_.lock()) {
    // A body that is not JSON, such as "callback( {} );", reaches the delegate as its raw bytes.
    delegate->requestDidLoad(*this, result ? *result : platform::Value(data), data);
  }
}

void PennonRequest::failWithError(const platform::Error& error) {
  if (auto delegate = delegate_.lock()) delegate->requestDidFailWithError(*this, error);
}

}  // namespace tidora
