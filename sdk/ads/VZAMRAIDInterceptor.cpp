/*
 * Answers the web views' requests for the script from one process-wide state: the on/off flag, the
 * three addresses, the observer and the hook object. A request first passes canInitWithRequest,
 * which tests the flag, the URL and the referer's stash entry; mraidLocationToLoad then turns that
 * entry into an address, and answerResourceRequest fetches it on the calling thread. Each answer
 * other than a pass is told to the observer before it is returned. Operations that depend on the
 * flag or the addresses reach the state through used(), which allows interception once per
 * process, while allow and setInterceptionObserver take the state directly.
 */
#include "sdk/ads/VZAMRAIDInterceptor.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/foundation/ByteCount.h"
#include "platform/net/HostRoles.h"
#include "platform/net/HttpClient.h"
#include "platform/net/UrlError.h"
#include "sdk/ads/VZANetworkUtilities.h"

namespace tidora {

namespace {

using platform::ui::WebError;
using platform::ui::WebRequest;
using platform::ui::WebResourceAnswer;

constexpr const char* kScriptName = "mraid.js";

struct Addresses {
  std::optional<std::string> banner;
  std::optional<std::string> interstitial;
  std::optional<std::string> expandedBanner;
};

Addresses defaultAddresses() {
  const auto& roles = platform::HostRoles::shared();
  return {roles.url("adsmedia", VZAMRAIDInterceptor::kBannerPath),
          roles.url("adsmedia", VZAMRAIDInterceptor::kInterstitialPath),
          roles.url("adsmedia", VZAMRAIDInterceptor::kExpandedBannerPath)};
}

// Never destroyed: the hook thread may still ask at exit.
struct State {
  std::atomic<bool> allowed{false};
  std::mutex mutex;  // guards addresses and observer
  // Worked out once, when the state is first touched. An "adsmedia" role changed after that
  // reaches these addresses only through resetToDefaultPaths.
  Addresses addresses = defaultAddresses();
  std::function<void(const VZAMRAIDInterception&)> observer;
  std::shared_ptr<VZAMRAIDInterceptor> hook = std::make_shared<VZAMRAIDInterceptor>();
};

// Creates the state without turning interception on. allow() has to use this and not used():
// used() calls allow() inside its call_once, and entering the same once flag again from there
// would deadlock.
State& state() {
  static State* state = new State;
  return *state;
}

// The first use of the interceptor allows it, as the phone's class did when first touched.
State& used() {
  static std::once_flag once;
  std::call_once(once, [] { VZAMRAIDInterceptor::allow(); });
  return state();
}

// Copies the observer under the lock and calls the copy after releasing it. The mutex is not
// recursive, so an observer that read an address or replaced itself would deadlock if it ran with
// the lock held. An observer replaced in between may still hear this one interception.
void tell(VZAMRAIDInterception interception) {
  std::function<void(const VZAMRAIDInterception&)> observer;
  {
    std::lock_guard lock(state().mutex);
    observer = state().observer;
  }
  if (observer) observer(interception);
}

}  // namespace

void VZAMRAIDInterceptor::allow() {
  State& s = state();
  // exchange gives back the former value, so just the call that flips the flag registers the hook;
  // repeated calls do nothing.
  if (s.allowed.exchange(true)) return;
  platform::ui::WebView::registerResourceHook(kScriptName, s.hook);
}

void VZAMRAIDInterceptor::disallow() {
  // Going through used() matters when this is the first use of all: the one-time allow runs now
  // and is undone below, instead of running at some later call and turning interception back on.
  State& s = used();
  if (!s.allowed.exchange(false)) return;
  platform::ui::WebView::unregisterResourceHook(kScriptName);
}

bool VZAMRAIDInterceptor::isAllowed() {
  return used().allowed.load();
}

void VZAMRAIDInterceptor::setBannerImplementationPath(std::optional<std::string> address) {
  State& s = used();
  std::lock_guard lock(s.mutex);
  s.addresses.banner = std::move(address);
}

std::optional<std::string> VZAMRAIDInterceptor::bannerImplementationPath() {
  State& s = used();
  std::lock_guard lock(s.mutex);
  return s.addresses.banner;
}

void VZAMRAIDInterceptor::setInterstitialImplementationPath(std::optional<std::string> address) {
  State& s = used();
  std::lock_guard lock(s.mutex);
  s.addresses.interstitial = std::move(address);
}

std::optional<std::string> VZAMRAIDInterceptor::interstitialImplementationPath() {
  State& s = used();
  std::lock_guard lock(s.mutex);
  return s.addresses.interstitial;
}

void VZAMRAIDInterceptor::setExpandedBannerImplementationPath(std::optional<std::string> address) {
  State& s = used();
  std::lock_guard lock(s.mutex);
  s.addresses.expandedBanner = std::move(address);
}

std::optional<std::string> VZAMRAIDInterceptor::expandedBannerImplementationPath() {
  State& s = used();
  std::lock_guard lock(s.mutex);
  return s.addresses.expandedBanner;
}

void VZAMRAIDInterceptor::resetToDefaultPaths() {
  State& s = used();
  // Built before the lock is taken, so the role lookups do not run while the hook thread waits for
  // the addresses.
  Addresses defaults = defaultAddresses();
  std::lock_guard lock(s.mutex);
  s.addresses = std::move(defaults);
}

std::optional<platform::Url> VZAMRAIDInterceptor::refererURLFromRequest(const WebRequest& request) {
  const std::string referer = request.header("Referer");
  if (referer.empty()) return std::nullopt;
  return platform::Url::parse(referer);
}

bool VZAMRAIDInterceptor::shouldRedirectForMRAID(const WebRequest& request) {
  State& s = used();
  {
    std::lock_guard lock(s.mutex);
    for (const auto* address :
         {&s.addresses.banner, &s.addresses.interstitial, &s.addresses.expandedBanner}) {
      if (*address && **address == request.url) return false;
    }
  }
  auto url = platform::Url::parse(request.url);
  return url && url->lastPathComponent() == kScriptName;
}

bool VZAMRAIDInterceptor::canInitWithRequest(const WebRequest& request) {
  if (!isAllowed() || !shouldRedirectForMRAID(request)) return false;
  // The chooser is not called here, only in mraidLocationToLoad, so a slot's chooser runs once per
  // answered request.
  auto referer = refererURLFromRequest(request);
  return referer && VZAAdURLStash::entryForURL(referer->absoluteString());
}

std::optional<std::string> VZAMRAIDInterceptor::mraidLocationToLoad(const WebRequest& request) {
  auto referer = refererURLFromRequest(request);
  if (!referer) return std::nullopt;
  // The stash is asked a second time after canInitWithRequest. An entry that went away in between
  // gives nullopt, which answerResourceRequest reports as a missing script address.
  auto entry = VZAAdURLStash::entryForURL(referer->absoluteString());
  if (!entry) return std::nullopt;
  const VZAMRAIDScript script = entry->chooser ? entry->chooser() : VZAMRAIDScript::ExpandedBanner;
  switch (script) {
    case VZAMRAIDScript::Banner:
      return bannerImplementationPath();
    case VZAMRAIDScript::Interstitial:
      return interstitialImplementationPath();
    case VZAMRAIDScript::ExpandedBanner:
      // Shares the return below with any value outside the enum, so every path yields an address
      // or nullopt.
      break;
  }
  return expandedBannerImplementationPath();
}

void VZAMRAIDInterceptor::setInterceptionObserver(
    std::function<void(const VZAMRAIDInterception&)> observer) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.observer = std::move(observer);
}

WebResourceAnswer VZAMRAIDInterceptor::answerResourceRequest(const WebRequest& request) {
  if (!canInitWithRequest(request)) return WebResourceAnswer::pass();
  VZAMRAIDInterception interception;
  interception.page = request.header("Referer");
  const std::optional<std::string> location = mraidLocationToLoad(request);
  // Only nullopt counts as no address; an empty string goes on to the fetch.
  if (!location) {
    interception.outcome = "failed: no script address";
    tell(std::move(interception));
    return WebResourceAnswer::failure(
        WebError{"NSCocoaErrorDomain", -1000, "no rich-media script address", request.url});
  }
  interception.scriptAddress = *location;

  // A script that cannot be had fails the page's load of it, rather than being served as an
  // empty script: an empty answer would count as a script that loaded (the page's onerror never
  // runs, so it cannot fall back or report), and as an answer that may be cached, the empty body
  // would stand in for the script on later loads too.
  platform::HttpRequest fetch;
  fetch.url = *location;
  // Read whole on the engine's resource thread and handed to the page: bounded as every other
  // answer of the library.
  fetch.maxBodyBytes = VZANetworkUtilities::kMaxAnswerBytes;
  // Blocks this thread until the exchange ends. No lock is held, since the location is a copy, so
  // the addresses can be read and changed meanwhile.
  const platform::HttpResponse answer = platform::HttpClient::sendSync(fetch);
  // Covers exchanges that brought no usable answer, such as a refused connection or a body past
  // the bound. An answer with status 404 is ok() here and is caught by the status test below.
  if (!answer.ok()) {
    interception.outcome = "failed: " + answer.errorMessage;
    tell(std::move(interception));
    return WebResourceAnswer::failure(WebError{
        std::string(platform::kUrlErrorDomain),
        static_cast<int>(platform::urlErrorCode(answer.error)), answer.errorMessage, request.url});
  }
  if (answer.statusCode != 200) {
    // A script the server would not give is no script either (see above).
    interception.outcome = "failed: status " + std::to_string(answer.statusCode);
    tell(std::move(interception));
    return WebResourceAnswer::failure(WebError{
        std::string(platform::kUrlErrorDomain), -1011,
        "the rich-media script answered status " + std::to_string(answer.statusCode), request.url});
  }
  std::string body = answer.bodyString();
  interception.outcome = "served " + platform::formatExactByteCount(body.size());
  interception.served = true;
  tell(std::move(interception));
  return WebResourceAnswer::withData(std::move(body), "application/javascript");
}

}  // namespace tidora
