#include "sdk/ads/VZAMConnectionFactory.h"

#include <mutex>
#include <optional>
#include <utility>

#include "platform/net/CookieStore.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Url.h"
#include "sdk/ads/VZANetworkUtilities.h"

namespace tidora {
namespace {

using platform::HttpRequest;
using platform::HttpResponse;

// What the transfer's callbacks reach: the delegate while the connection still wants reports,
// null once it was cancelled, destroyed or has ended. The callbacks hold this, never the
// connection, so a delegate may drop its connection while it is being told something.
struct ConnectionState {
  VZAMConnectionDelegate* delegate = nullptr;
  VZAMConnection* owner = nullptr;
};

std::optional<std::string> redirectTarget(const HttpResponse& redirect) {
  const std::optional<std::string> location = redirect.headers.get("Location");
  if (!location) return std::nullopt;
  if (std::optional<platform::Url> from = platform::Url::parse(redirect.finalUrl)) {
    if (std::optional<platform::Url> to = from->resolve(*location)) return to->absoluteString();
  }
  return location;
}

void deliver(const std::shared_ptr<ConnectionState>& state, const HttpResponse& response) {
  if (!state->delegate) return;
  if (response.statusCode > 0) {
    HttpResponse head = response;
    head.body.clear();
    head.error = platform::HttpError::None;
    head.errorMessage.clear();
    state->delegate->connectionDidReceiveResponse(*state->owner, head);
    if (!state->delegate) return;
  }
  if (!response.body.empty()) {
    state->delegate->connectionDidReceiveData(*state->owner, response.body);
    if (!state->delegate) return;
  }
  // The end is told once; the delegate may destroy the connection while hearing it.
  VZAMConnectionDelegate* delegate = std::exchange(state->delegate, nullptr);
  VZAMConnection& owner = *state->owner;
  if (response.ok()) {
    delegate->connectionDidFinishLoading(owner);
  } else {
    delegate->connectionDidFail(owner, response);
  }
}

class HttpClientConnection final : public VZAMConnection {
 public:
  HttpClientConnection(HttpRequest request, VZAMConnectionDelegate* delegate)
      : request_(std::move(request)), state_(std::make_shared<ConnectionState>()) {
    state_->delegate = delegate;
    state_->owner = this;
  }
  ~HttpClientConnection() override { cancel(); }

  void start() override {
    if (started_) return;
    started_ = true;
    HttpRequest sent = request_;
    sent.redirectPolicy = platform::RedirectPolicy::Ask;
    // Ad answers share the process's cookies with the pages they show.
    sent.cookieStore = platform::CookieStore::shared();
    sent.maxBodyBytes = VZANetworkUtilities::kMaxAnswerBytes;
    std::weak_ptr<ConnectionState> weak = state_;
    sent.shouldFollowRedirect = [weak](const HttpResponse& redirect) {
      const std::shared_ptr<ConnectionState> state = weak.lock();
      if (!state || !state->delegate) return false;
      const std::optional<std::string> target = redirectTarget(redirect);
      if (!target) return true;  // nothing to ask about: the client ends with the response
      const bool follow = state->delegate->connectionWillRedirect(*state->owner, redirect, *target);
      // A refused redirect ends the transfer without a report.
      if (!follow) state->delegate = nullptr;
      return follow;
    };
    task_ = platform::HttpClient::shared().start(
        std::move(sent), [state = state_](HttpResponse response) { deliver(state, response); });
  }

  void cancel() override {
    state_->delegate = nullptr;
    if (task_) task_->cancel();
  }

  const HttpRequest& request() const override { return request_; }

 private:
  HttpRequest request_;
  std::shared_ptr<ConnectionState> state_;
  std::shared_ptr<platform::HttpTask> task_;
  bool started_ = false;
};

std::mutex& factoryMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<VZAMConnectionFactory>& factorySlot() {
  static std::shared_ptr<VZAMConnectionFactory> factory;
  return factory;
}

}  // namespace

VZAMConnectionFactory& VZAMNSURLConnectionFactory::sharedFactory() {
  std::lock_guard<std::mutex> lock(factoryMutex());
  std::shared_ptr<VZAMConnectionFactory>& factory = factorySlot();
  if (!factory) factory = std::make_shared<VZAMNSURLConnectionFactory>();
  return *factory;
}

void VZAMNSURLConnectionFactory::setSharedFactory(std::shared_ptr<VZAMConnectionFactory> factory) {
  std::lock_guard<std::mutex> lock(factoryMutex());
  factorySlot() = std::move(factory);
}

std::unique_ptr<VZAMConnection> VZAMNSURLConnectionFactory::connectionWithRequest(
    HttpRequest request, VZAMConnectionDelegate* delegate) {
  return newConnectionWithRequest(std::move(request), delegate, true);
}

std::unique_ptr<VZAMConnection> VZAMNSURLConnectionFactory::newConnectionWithRequest(
    HttpRequest request, VZAMConnectionDelegate* delegate, bool startImmediately) {
  // A request for no URL at all is the one the transfer cannot even begin.
  const std::optional<platform::Url> url = platform::Url::parse(request.url);
  if (!delegate || !url || url->scheme().empty()) return nullptr;
  auto connection = std::make_unique<HttpClientConnection>(std::move(request), delegate);
  if (startImmediately) connection->start();
  return connection;
}

}  // namespace tidora
