// The app's request object for one GET or one form POST to the maker's service. It runs on one
// queue shared by the whole process, keeps itself alive from start() until its last callback
// (so a caller may start it and drop its own reference at once), gathers the body itself, and
// tells its delegate what happens on the main run loop. Any HTTP status the server answers,
// 404 and 500 included, ends in requestFinished with that status; only a request that got no
// answer (refused, timed out, ...) ends in requestFailed.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/StoredFile.h"
#include "platform/foundation/Value.h"
#include "platform/net/HttpHeaders.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"
#include "src/common/NetworkQueue.h"

namespace tidora {

class kHttpRequest;

// What a request tells its delegate, in this order: requestStarted (again after each redirect
// it follows), the final response's headers, its body, then requestFinished or requestFailed.
// Every callback runs on the main thread; the defaults do nothing.
class kHttpRequestDelegate {
 public:
  virtual ~kHttpRequestDelegate() = default;
  virtual void requestStarted(kHttpRequest& request) {}
  // didReceiveResponseHeaders
  virtual void request(kHttpRequest& request, const platform::HttpHeaders& headers) {}
  // didReceiveData
  virtual void request(kHttpRequest& request, const platform::Data& data) {}
  virtual void requestFinished(kHttpRequest& request) {}
  virtual void requestFailed(kHttpRequest& request) {}
};

// The public face of a request object.
class kHttpRequest {
 public:
  virtual ~kHttpRequest() = default;

  // Sends the request. The object holds itself until its finished or failed callback has run.
  // Main thread; starting twice does nothing.
  virtual void start() = 0;
  virtual std::string url() const = 0;
  virtual void setURL(std::string url) = 0;
  // Attaches a file as the form field "log_file_key"; false (nothing attached) on a GET object
  // or when the file cannot be read.
  virtual bool addFile(const std::string& path) = 0;
  // Appends bytes to the body; on a POST object, form fields take the body's place.
  virtual void addData(const platform::Data& data) = 0;
  // Adds a form field; does nothing on a GET object.
  virtual void setPostValue(std::string value, std::string key) = 0;
  // 1 when the method is not "GET", else 0.
  virtual int requestMethod() const = 0;
  // Non-zero: "POST"; 0: "GET".
  virtual void setRequestMethod(int method) = 0;
  virtual bool isKeepReceiveData() const = 0;
  virtual void setKeepReceiveData(bool keep) = 0;
  // The body decoded from `charset` (an ICU converter name); nullopt when the body is not
  // collected, empty, or not valid in that character set.
  virtual std::optional<std::string> responseString(std::string_view charset) const = 0;
  // The body decoded from the declared character set, else ISO-8859-1.
  virtual std::optional<std::string> responseString() const = 0;
  virtual std::optional<std::string> responseStringWithUtf8() const = 0;
  // The body received (already inflated when it came compressed); nullopt when collecting is
  // off or nothing came.
  virtual std::optional<platform::Data> responseData() const = 0;
  // The HTTP status of the response; 0 before one arrived.
  virtual int responseStatusCode() const = 0;
  // 0 no error; 1 connection failure (refused, unreachable, unknown host); 2 timed out; 3 any
  // other failure.
  virtual int httpRequestErrorType() const = 0;
  // Not owned: the delegate must outlive the request or be cleared first (main thread).
  virtual kHttpRequestDelegate* delegate() const = 0;
  virtual void setDelegate(kHttpRequestDelegate* delegate) = 0;
  virtual const platform::Value& userInfo() const = 0;
  virtual void setUserInfo(platform::Value userInfo) = 0;
  virtual int32_t tag() const = 0;
  virtual void setTag(int32_t tag) = 0;
};

class httpRequestWithASI final : public kHttpRequest,
                                 public std::enable_shared_from_this<httpRequestWithASI> {
 public:
  // The shared queue of every request object: four requests at a time, one failing does not
  // cancel the others. A request object whose operation is cancelled there ends in
  // requestFailed with error type 3. Created on first use. Any thread.
  static NetworkQueue& defaultASINetworkQueue();

  // A GET object.
  static std::shared_ptr<httpRequestWithASI> create();
  // "POST" makes a form POST object; any other method a plain request with that method.
  static std::shared_ptr<httpRequestWithASI> create(std::string_view requestType);

  // How a file to attach is read: one of the app's logs, never more than a few MB.
  static constexpr platform::StoredFileRules kAttachedFileRules = {"attached log", 16 << 20,
                                                                   platform::LinkAtPath::kFollow};

  ~httpRequestWithASI() override = default;
  httpRequestWithASI(const httpRequestWithASI&) = delete;
  httpRequestWithASI& operator=(const httpRequestWithASI&) = delete;

  void start() override;
  std::string url() const override { return request_.url; }
  void setURL(std::string url) override { request_.url = std::move(url); }
  bool addFile(const std::string& path) override;
  void addData(const platform::Data& data) override;
  void setPostValue(std::string value, std::string key) override;
  int requestMethod() const override { return request_.method == "GET" ? 0 : 1; }
  void setRequestMethod(int method) override { request_.method = method != 0 ? "POST" : "GET"; }
  bool isKeepReceiveData() const override { return keepReceiveData_; }
  void setKeepReceiveData(bool keep) override { keepReceiveData_ = keep; }
  std::optional<std::string> responseString(std::string_view charset) const override;
  std::optional<std::string> responseString() const override;
  std::optional<std::string> responseStringWithUtf8() const override;
  std::optional<platform::Data> responseData() const override;
  int responseStatusCode() const override { return response_.statusCode; }
  int httpRequestErrorType() const override;
  kHttpRequestDelegate* delegate() const override { return delegate_; }
  void setDelegate(kHttpRequestDelegate* delegate) override { delegate_ = delegate; }
  const platform::Value& userInfo() const override { return userInfo_; }
  void setUserInfo(platform::Value userInfo) override { userInfo_ = std::move(userInfo); }
  int32_t tag() const override { return tag_; }
  void setTag(int32_t tag) override { tag_ = tag; }

  // The longest the exchange may take before it fails as timed out; 10 s unless set.
  void setTimeOutSeconds(double seconds) { request_.timeoutSeconds = seconds; }
  // True while a redirect is being followed.
  bool isRedirected() const { return isRedirected_; }
  // The response as it arrived (headers, final URL, error).
  const platform::HttpResponse& response() const { return response_; }

 private:
  explicit httpRequestWithASI(bool isForm, std::string method);

  void onStarted();
  void onHeaders(const platform::HttpHeaders& headers);
  void onData(const platform::Data& data);
  void onRedirected();
  void onCompleted(platform::HttpResponse response);

  const bool isForm_;
  platform::HttpRequest request_;
  int32_t tag_ = 0;
  bool keepReceiveData_ = true;
  platform::Data receiveData_;
  bool isRedirected_ = false;
  kHttpRequestDelegate* delegate_ = nullptr;
  platform::Value userInfo_;
  platform::HttpResponse response_;
  std::shared_ptr<NetworkQueue::Operation> operation_;
  std::shared_ptr<httpRequestWithASI> self_;  // held from start() to the last callback
};

}  // namespace tidora
