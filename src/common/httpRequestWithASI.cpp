/*
 * Gathers the settings of one request, sends it through the shared queue and turns the queue's
 * callbacks into delegate calls. start() hands over a copy of the settings; each followed redirect
 * and the final response then pass through the same onHeaders() and onData() steps, with
 * isRedirected_ deciding whether the delegate hears of them. onCompleted() ends the exchange with
 * exactly one of requestFinished or requestFailed, if a delegate is set.
 */
#include "src/common/httpRequestWithASI.h"

#include <optional>

#include "platform/foundation/FileUtil.h"
#include "src/common/ResponseText.h"

namespace tidora {
namespace {

// The request library's defaults that the app relied on.
constexpr double kDefaultTimeoutSeconds = 10.0;
constexpr int kMaxRedirects = 5;
constexpr int kSharedQueueWidth = 4;

}  // namespace

NetworkQueue& httpRequestWithASI::defaultASINetworkQueue() {
  static NetworkQueue* queue = new NetworkQueue(kSharedQueueWidth);  // lives until exit
  return *queue;
}

std::shared_ptr<httpRequestWithASI> httpRequestWithASI::create() {
  // The constructor is private, so std::make_shared cannot call it. The object must be owned by a
  // shared_ptr because start() uses shared_from_this().
  return std::shared_ptr<httpRequestWithASI>(new httpRequestWithASI(false, "GET"));
}

std::shared_ptr<httpRequestWithASI> httpRequestWithASI::create(std::string_view requestType) {
  return std::shared_ptr<httpRequestWithASI>(
      new httpRequestWithASI(requestType == "POST", std::string(requestType)));
}

// Whether the object is a form is fixed here. setRequestMethod() changes only the method text, so
// a GET object switched to "POST" still takes no form fields or files.
httpRequestWithASI::httpRequestWithASI(bool isForm, std::string method) : isForm_(isForm) {
  request_.method = std::move(method);
  request_.timeoutSeconds = kDefaultTimeoutSeconds;
  request_.maxRedirects = kMaxRedirects;
  // No persistent connections: every request opens its own, as the app always asked.
  request_.headers.set("Connection", "close");
}

bool httpRequestWithASI::addFile(const std::string& path) {
  if (!isForm_) return false;
  // A folder, a FIFO or an unreadable file is refused (said once), never waited on.
  platform::StoredFile stored = platform::openStoredFile(path, kAttachedFileRules);
  if (!stored.read()) return false;
  // For "/var/log/app.log" the last slash is at 8, so the name starts at 9: "app.log". Without a
  // slash, npos + 1 wraps round to 0 and the whole path is the name.
  const std::string name = path.substr(path.find_last_of('/') + 1);
  request_.parts.push_back({"log_file_key", name, "", std::move(stored.bytes)});
  return true;
}

void httpRequestWithASI::addData(const platform::Data& data) {
  request_.body.insert(request_.body.end(), data.begin(), data.end());
}

void httpRequestWithASI::setPostValue(std::string value, std::string key) {
  if (!isForm_) return;
  // The parameters come as value, then key, but the field is stored as key, then value.
  request_.formFields.emplace_back(std::move(key), std::move(value));
}

void httpRequestWithASI::start() {
  // self_ doubles as the mark of a request under way: it is set just below and emptied by
  // onCompleted().
  if (self_) return;
  self_ = shared_from_this();
  // A copy, so setters called after start() do not change what is sent.
  platform::HttpRequest request = request_;
  // The callbacks hold only weak references, which leaves self_ as the one thing that keeps a
  // dropped request alive. Strong ones would tie its life to that of the callbacks.
  std::weak_ptr<httpRequestWithASI> weak = weak_from_this();
  request.redirectPolicy = platform::RedirectPolicy::Ask;
  request.shouldFollowRedirect = [weak](const platform::HttpResponse& redirect) {
    auto self = weak.lock();
    if (!self) return false;
    // The redirect response is seen like any other, but isRedirected keeps its headers and
    // body from the delegate; the next hop starts afresh.
    self->onRedirected();
    self->onHeaders(redirect.headers);
    // A redirect's body may be collected here for a while; the onHeaders() call for the next
    // response clears it.
    if (!redirect.body.empty()) self->onData(redirect.body);
    self->onStarted();
    return true;
  };
  operation_ = defaultASINetworkQueue().add(
      std::move(request),
      [weak] {
        if (auto self = weak.lock()) self->onStarted();
      },
      [weak](platform::HttpResponse response) {
        if (auto self = weak.lock()) self->onCompleted(std::move(response));
      });
}

void httpRequestWithASI::onStarted() {
  isRedirected_ = false;
  if (delegate_) delegate_->requestStarted(*this);
}

void httpRequestWithASI::onHeaders(const platform::HttpHeaders& headers) {
  // Headers come before their body, so clearing here makes receiveData_ hold the body of the
  // latest response alone.
  receiveData_.clear();
  response_.headers = headers;
  if (!isRedirected_ && delegate_) delegate_->request(*this, headers);
}

void httpRequestWithASI::onData(const platform::Data& data) {
  // The setting is read as data arrives, and it governs only the object's own copy; the delegate
  // gets the bytes either way.
  if (keepReceiveData_) receiveData_.insert(receiveData_.end(), data.begin(), data.end());
  if (!isRedirected_ && delegate_) delegate_->request(*this, data);
}

void httpRequestWithASI::onRedirected() {
  isRedirected_ = true;
}

void httpRequestWithASI::onCompleted(platform::HttpResponse response) {
  // Released when this function returns, after the last callback: the object may go with it.
  std::shared_ptr<httpRequestWithASI> keepUntilDone = std::move(self_);
  operation_.reset();
  if (response.ok()) {
    response_ = response;
    response_.body.clear();  // receiveData_ is the one copy of the body
    onHeaders(response.headers);
    // The body comes in one piece, so the delegate hears of data once for the final response, or
    // not at all when it is empty.
    if (!response.body.empty()) onData(response.body);
    isRedirected_ = false;
    if (delegate_) delegate_->requestFinished(*this);
    return;
  }
  // A failed request passes no headers or data on; the delegate hears only requestFailed and can
  // read the error from the response kept here.
  response_ = std::move(response);
  isRedirected_ = false;
  if (delegate_) delegate_->requestFailed(*this);
}

std::optional<platform::Data> httpRequestWithASI::responseData() const {
  if (!keepReceiveData_ || receiveData_.empty()) return std::nullopt;
  return receiveData_;
}

std::optional<std::string> httpRequestWithASI::responseString(std::string_view charset) const {
  const auto data = responseData();
  if (!data) return std::nullopt;
  return decodeText(*data, charset);
}

std::optional<std::string> httpRequestWithASI::responseString() const {
  // A declared character set that does not fit the bytes gives nullopt; there is no second try
  // with the default.
  const std::string declared = declaredCharset(response_.headers);
  return responseString(declared.empty() ? kDefaultResponseEncoding : declared);
}

std::optional<std::string> httpRequestWithASI::responseStringWithUtf8() const {
  return responseString("UTF-8");
}

int httpRequestWithASI::httpRequestErrorType() const {
  // Looks at the transport error, not the HTTP status, so an answered 404 gives 0. The default
  // branch also takes any error kind not listed, such as that of a cancelled request.
  switch (response_.error) {
    case platform::HttpError::None:
      return 0;
    case platform::HttpError::ConnectionLost:
    case platform::HttpError::CannotConnect:
    case platform::HttpError::NotConnected:
    case platform::HttpError::Dns:
      return 1;
    case platform::HttpError::Timeout:
      return 2;
    default:
      return 3;
  }
}

}  // namespace tidora
