#include "platform/ui/HTTPCookieStorage.h"

#include <atomic>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/WebEngine.h"

namespace platform::ui {
namespace {

// The longest a call waits for the engine's network process to answer.
constexpr int kCookieTimeoutMs = 5000;

bool isWebURL(const std::string& url) {
  return url.starts_with("http://") || url.starts_with("https://");
}

std::string cookieKey(const HTTPCookie& cookie) {
  return cookie.name + '\n' + cookie.domain + '\n' + cookie.path;
}

std::map<std::string, HTTPCookie> byKey(std::vector<HTTPCookie> cookies) {
  std::map<std::string, HTTPCookie> keyed;
  for (HTTPCookie& cookie : cookies) {
    std::string key = cookieKey(cookie);
    keyed.insert_or_assign(std::move(key), std::move(cookie));
  }
  return keyed;
}

// Keeps the engine's cookie jar and the process's CookieStore alike. The two cannot be one
// object: the engine keeps its jar in a process of its own and answers only on the main thread,
// while the HTTP client reads and writes the store on its network thread. So each side is
// compared with what it held when they last agreed, and whatever moved on one side is carried
// to the other; a cookie both changed meanwhile ends as the engine has it.
//
// The engine measures lifetimes in real time and the store on the platform Clock, which a test
// or a headless script may have moved: an expiry crosses over as the same time left to live.
// Engine and store are each compared with their own earlier state, never with each other, so
// that a difference of a second in that translation never looks like a change.
//
// Main thread only, but for schedule().
class EngineCookieBridge {
 public:
  static EngineCookieBridge& instance() {
    // Never destroyed: the store's observer may be called while the process exits.
    static auto* const bridge = new EngineCookieBridge;
    return *bridge;
  }

  void attach(webengine::Engine& engine) {
    engine_ = &engine;
    engine.observeCookies([this] { schedule(); });
    CookieStore::shared()->setChangeObserver([this] {
      // The bridge's own writes to the store need no second pass.
      if (isMainThread() && reconciling_) return;
      schedule();
    });
    // An engine that has just started holds no cookie (its jar lives in memory only), so the
    // first pass need not wait for it to say so: on a loaded machine that answer may come too
    // late, and the store's cookies would miss the first page.
    reconcile(/*engineJustStarted=*/true);
  }

  // Posts one pass to the main run loop unless one waits already. Any thread.
  void schedule() {
    if (pending_.exchange(true)) return;
    runOnMain([this] { reconcile(); });
  }

  void reconcile(bool engineJustStarted = false) {
    if (!engine_ || reconciling_) return;
    reconciling_ = true;
    pending_.store(false);
    CookieStore& store = *CookieStore::shared();
    // Seconds to add to an engine time for the same moment on the platform Clock.
    const double offset = std::round(Clock::now().secondsSince1970 - SystemClock{}.seconds());

    // What pages (and the engine's own expiry) changed reaches the store. An engine that did
    // not answer in time must not look as if it had lost every cookie; a later pass tries again.
    bool answered = engineJustStarted;
    const std::map<std::string, HTTPCookie> engineNow =
        engineJustStarted ? std::map<std::string, HTTPCookie>{}
                          : byKey(engine_->cookies({}, kCookieTimeoutMs, &answered));
    if (!answered) {
      reconciling_ = false;
      return;
    }
    std::set<std::string> settled;  // keys the store now holds as the engine does
    for (const auto& [key, cookie] : engineNow) {
      const auto seen = engineSeen_.find(key);
      if (seen != engineSeen_.end() && seen->second == cookie) continue;
      HTTPCookie taken = cookie;
      if (taken.expiresDate) *taken.expiresDate += offset;
      store.setCookie(std::move(taken));
      settled.insert(key);
    }
    for (const auto& [key, cookie] : engineSeen_) {
      if (engineNow.contains(key)) continue;
      const auto agreed = storeSeen_.find(key);
      if (agreed == storeSeen_.end() || store.deleteCookieIfUnchanged(agreed->second)) {
        settled.insert(key);
      }
    }

    // What answers and the app changed reaches the engine.
    std::map<std::string, HTTPCookie> storeNow = byKey(store.cookies());
    // What the engine was handed, by key: the cookie given, or none for one deleted.
    std::map<std::string, std::optional<HTTPCookie>> handed;
    for (const auto& [key, cookie] : storeNow) {
      if (settled.contains(key)) continue;
      const auto agreed = storeSeen_.find(key);
      if (agreed != storeSeen_.end() && agreed->second == cookie) continue;
      HTTPCookie given = cookie;
      if (given.expiresDate) *given.expiresDate -= offset;
      engine_->addCookie(given, kCookieTimeoutMs);
      handed.insert_or_assign(key, std::move(given));
    }
    for (const auto& [key, cookie] : storeSeen_) {
      if (storeNow.contains(key) || settled.contains(key) || !engineNow.contains(key)) continue;
      engine_->deleteCookie(cookie, kCookieTimeoutMs);
      handed.insert_or_assign(key, std::nullopt);
    }

    // Both sides as they agree now. The engine's side is read back only for the cookies handed
    // to it: a page that changed another cookie meanwhile is then still seen on the next pass.
    engineSeen_ = engineNow;
    if (!handed.empty()) {
      const std::map<std::string, HTTPCookie> after =
          byKey(engine_->cookies({}, kCookieTimeoutMs, &answered));
      for (const auto& [key, given] : handed) {
        // Unanswered, the engine counts as holding what it was handed.
        const auto now = after.find(key);
        const std::optional<HTTPCookie> held =
            answered ? (now == after.end() ? std::nullopt : std::optional(now->second)) : given;
        if (held) {
          engineSeen_.insert_or_assign(key, *held);
        } else {
          engineSeen_.erase(key);
        }
      }
    }
    storeSeen_ = std::move(storeNow);
    reconciling_ = false;
  }

 private:
  webengine::Engine* engine_ = nullptr;
  // Each side as it was when the two last agreed.
  std::map<std::string, HTTPCookie> engineSeen_;
  std::map<std::string, HTTPCookie> storeSeen_;
  std::atomic<bool> pending_{false};
  bool reconciling_ = false;
};

// Brings store and engine together before a call answers, when the engine runs.
void agreeWithEngine() {
  if (webengine::runningEngine()) EngineCookieBridge::instance().reconcile();
}

}  // namespace

namespace webengine {

void shareCookieStore(Engine& engine) {
  EngineCookieBridge::instance().attach(engine);
}

}  // namespace webengine

HTTPCookieStorage& HTTPCookieStorage::sharedHTTPCookieStorage() {
  static HTTPCookieStorage storage;
  return storage;
}

std::vector<HTTPCookie> HTTPCookieStorage::cookies() const {
  agreeWithEngine();
  return CookieStore::shared()->cookies();
}

std::vector<HTTPCookie> HTTPCookieStorage::cookiesForURL(const std::string& url) const {
  if (!isWebURL(url)) return {};
  agreeWithEngine();
  return CookieStore::shared()->cookiesForUrl(url);
}

void HTTPCookieStorage::deleteCookie(const HTTPCookie& cookie) {
  agreeWithEngine();
  if (CookieStore::shared()->deleteCookie(cookie)) agreeWithEngine();
}

bool HTTPCookieStorage::setCookie(const HTTPCookie& cookie) {
  agreeWithEngine();
  if (!CookieStore::shared()->setCookie(cookie)) return false;
  agreeWithEngine();
  return true;
}

}  // namespace platform::ui
