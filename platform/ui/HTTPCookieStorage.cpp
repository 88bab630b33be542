#include "platform/ui/HTTPCookieStorage.h"

#include "platform/ui/WebEngine.h"

namespace platform::ui {
namespace {

// The longest a call waits for the engine's network process to answer.
constexpr int kCookieTimeoutMs = 5000;

bool isWebURL(const std::string& url) {
  return url.starts_with("http://") || url.starts_with("https://");
}

}  // namespace

HTTPCookieStorage& HTTPCookieStorage::sharedHTTPCookieStorage() {
  static HTTPCookieStorage storage;
  return storage;
}

std::vector<HTTPCookie> HTTPCookieStorage::cookies() const {
  webengine::Engine* engine = webengine::runningEngine();
  if (!engine) return {};
  return engine->cookies({}, kCookieTimeoutMs);
}

std::vector<HTTPCookie> HTTPCookieStorage::cookiesForURL(const std::string& url) const {
  webengine::Engine* engine = webengine::runningEngine();
  if (!engine || !isWebURL(url)) return {};
  return engine->cookies(url, kCookieTimeoutMs);
}

void HTTPCookieStorage::deleteCookie(const HTTPCookie& cookie) {
  if (webengine::Engine* engine = webengine::runningEngine()) {
    engine->deleteCookie(cookie, kCookieTimeoutMs);
  }
}

bool HTTPCookieStorage::setCookie(const HTTPCookie& cookie) {
  if (cookie.name.empty() || cookie.domain.empty()) return false;
  if (!webengine::start()) return false;
  return webengine::engine().addCookie(cookie, kCookieTimeoutMs);
}

}  // namespace platform::ui
