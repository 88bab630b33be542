// A connection factory for the ads library's tests: it sends nothing, keeps every connection it
// made, and lets the test play the transfer's reports (redirects, response, body, end) in the
// order a real transfer gives them. Put in place for the object's lifetime; the default factory
// comes back on destruction. Header-only and included by tests only.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"
#include "sdk/ads/VZAMConnectionFactory.h"

namespace tidora::testing {

class FakeConnectionFactory final : public VZAMConnectionFactory {
 public:
  // What the test sees of one connection; it outlives the connection itself.
  struct Record {
    platform::HttpRequest request;
    VZAMConnectionDelegate* delegate = nullptr;
    VZAMConnection* connection = nullptr;  // null once the connection was destroyed
    bool started = false;
    bool cancelled = false;
  };

  static std::shared_ptr<FakeConnectionFactory> install() {
    auto factory = std::shared_ptr<FakeConnectionFactory>(new FakeConnectionFactory());
    VZAMNSURLConnectionFactory::setSharedFactory(factory);
    return factory;
  }
  ~FakeConnectionFactory() override = default;

  // Makes no connection while set: newConnectionWithRequest answers null.
  void setRefuse(bool refuse) { refuse_ = refuse; }
  size_t count() const { return records_.size(); }
  Record& at(size_t index) { return *records_.at(index); }
  Record& last() { return *records_.back(); }

  // Plays a report on the last connection, as long as it is alive and started; each answers
  // whether the connection was still there to report.
  bool redirect(int status, platform::HttpHeaders headers, const std::string& to,
                bool* followed = nullptr) {
    Record& record = last();
    if (!live(record)) return false;
    platform::HttpResponse response;
    response.statusCode = status;
    response.headers = std::move(headers);
    response.finalUrl = record.request.url;
    const bool follow = record.delegate->connectionWillRedirect(*record.connection, response, to);
    if (followed) *followed = follow;
    return true;
  }
  bool respond(int status, platform::HttpHeaders headers, const std::string& url = "") {
    Record& record = last();
    if (!live(record)) return false;
    platform::HttpResponse response;
    response.statusCode = status;
    response.headers = std::move(headers);
    response.finalUrl = url.empty() ? record.request.url : url;
    record.delegate->connectionDidReceiveResponse(*record.connection, response);
    return true;
  }
  bool data(std::string_view bytes) {
    Record& record = last();
    if (!live(record)) return false;
    record.delegate->connectionDidReceiveData(*record.connection,
                                              platform::Data(bytes.begin(), bytes.end()));
    return true;
  }
  bool finish() {
    Record& record = last();
    if (!live(record)) return false;
    record.delegate->connectionDidFinishLoading(*record.connection);
    return true;
  }
  // Ends the transfer with `error`, keeping `status` (0: none came).
  bool fail(platform::HttpError error, int status) {
    Record& record = last();
    if (!live(record)) return false;
    platform::HttpResponse failure;
    failure.statusCode = status;
    failure.error = error;
    failure.errorMessage = "played failure";
    record.delegate->connectionDidFail(*record.connection, failure);
    return true;
  }
  // A whole answer: response, body when there is one, finish.
  bool answer(int status, platform::HttpHeaders headers, std::string_view body) {
    if (!respond(status, std::move(headers))) return false;
    if (!body.empty() && !data(body)) return false;
    return finish();
  }

  std::unique_ptr<VZAMConnection> connectionWithRequest(platform::HttpRequest request,
                                                        VZAMConnectionDelegate* delegate) override {
    return newConnectionWithRequest(std::move(request), delegate, true);
  }
  std::unique_ptr<VZAMConnection> newConnectionWithRequest(platform::HttpRequest request,
                                                           VZAMConnectionDelegate* delegate,
                                                           bool startImmediately) override {
    if (refuse_) return nullptr;
    auto record = std::make_shared<Record>();
    record->request = std::move(request);
    record->delegate = delegate;
    records_.push_back(record);
    auto connection = std::make_unique<Connection>(record);
    if (startImmediately) connection->start();
    return connection;
  }

 private:
  class Connection final : public VZAMConnection {
   public:
    explicit Connection(std::shared_ptr<Record> record) : record_(std::move(record)) {
      record_->connection = this;
    }
    ~Connection() override {
      cancel();
      record_->connection = nullptr;
    }
    void start() override { record_->started = true; }
    void cancel() override { record_->cancelled = true; }
    const platform::HttpRequest& request() const override { return record_->request; }

   private:
    std::shared_ptr<Record> record_;
  };

  FakeConnectionFactory() = default;

  static bool live(const Record& record) {
    return record.connection && record.started && !record.cancelled;
  }

  bool refuse_ = false;
  std::vector<std::shared_ptr<Record>> records_;
};

// Installs a FakeConnectionFactory for a test's lifetime.
class ScopedFakeConnectionFactory {
 public:
  ScopedFakeConnectionFactory() : factory_(FakeConnectionFactory::install()) {}
  ~ScopedFakeConnectionFactory() { VZAMNSURLConnectionFactory::setSharedFactory(nullptr); }
  ScopedFakeConnectionFactory(const ScopedFakeConnectionFactory&) = delete;
  ScopedFakeConnectionFactory& operator=(const ScopedFakeConnectionFactory&) = delete;

  FakeConnectionFactory* operator->() const { return factory_.get(); }
  FakeConnectionFactory& operator*() const { return *factory_; }

 private:
  std::shared_ptr<FakeConnectionFactory> factory_;
};

}  // namespace tidora::testing
