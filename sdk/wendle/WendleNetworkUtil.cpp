/*
 * Keeps the SDK's network state for the whole process: the last reachability reading, the last
 * operation error and the server URLs. A change seen by the host watcher arrives as a
 * notification, is read again under the class lock, stored in two atomics and then announced to
 * the SDK's own observers. The error and the URLs sit in a separate state object behind its own
 * mutex. The three upload and ad URLs are built from host roles on first use and remembered, while
 * the app-vault URL is built afresh on each call. Callers get copies, so nothing they hold changes
 * later.
 */
#include "sdk/wendle/WendleNetworkUtil.h"

#include <fmt/core.h>

#include <atomic>
#include <mutex>
#include <utility>

#include "platform/net/HostRoles.h"
#include "sdk/wendle/WendleReachability.h"
#include "sdk/wendle/WendleUtil.h"

namespace tidora {

namespace {

constexpr const char* kLikelyNotReachableDomain = "kCFErrorDomainCFNetwork";

// The mutex guards the fields below it. It is not recursive, so code that holds it must not call
// the public getters and setters that lock it again.
struct State {
  std::mutex mutex;
  std::optional<WendleErrorObject> lastError;
  // Filled from the host roles on first use, so that a test may point the roles first.
  std::optional<std::string> serverUrl;
  std::optional<std::string> adServerUrl;
  std::optional<std::string> adLogServerUrl;
  bool productionAppVault = true;
};

State& state() {
  // Allocated once and not deleted, so the state stays usable for code that runs while the process
  // shuts down.
  static State* const s = new State();
  return *s;
}

// The watch: started once, kept for the life of the process. Start and status changes hold the
// class lock, as the phone's @synchronized on the class did.
struct Watch {
  // Recursive, so that updateNetworkStatus can run on the thread that already holds the lock in
  // initNetworkReachability, should a notification be delivered during the start.
  std::recursive_mutex classLock;
  bool started = false;
  platform::ObserverToken observer;
  std::unique_ptr<WendleReachability> hostWatcher;
};

Watch& watch() {
  static Watch* const w = new Watch();
  return *w;
}

// Atomics let the status be read without a lock. The flag is stored negated, so its initial false
// counts the network as reachable until a reading says otherwise.
std::atomic<bool> gNotReachable{false};
std::atomic<int32_t> gNetworkStatus{WendleNetworkUtil::kStatusNone};

// The caller must hold the state mutex, since this may write the field and returns a reference
// into it. The getters copy the string while still holding the lock.
std::string& filled(std::optional<std::string>& url, std::string_view role, std::string_view path) {
  if (!url) url = WendleNetworkUtil::roleUrl(role, path, "http");
  return *url;
}

}  // namespace

void WendleNetworkUtil::initNetworkReachability() {
  Watch& w = watch();
  std::lock_guard lock(w.classLock);
  if (w.started) return;
  // The observer is registered before the watcher starts, so a change reported right after the
  // start is not missed.
  w.observer = platform::NotificationCenter::defaultCenter().addObserver(
      WendleReachability::kReachabilityChangedNotification, nullptr,
      [](const platform::Notification& notification) { updateNetworkStatus(notification); });
  w.hostWatcher = WendleReachability::wendleReachabilityWithHostName(watchedHostName());
  if (w.hostWatcher) w.hostWatcher->wendleStartNotifier();
  // The first reading is of the network at large, not of the host.
  const auto internet = WendleReachability::wendleReachabilityForInternetConnection();
  // Without a watcher for the network at large, the first reading counts as 0, not reachable.
  const int32_t status = internet ? internet->wendleCurrentReachabilityStatus() : 0;
  WendleUtil::log(WendleUtil::kLevel2,
                  fmt::format("initial network status [{}] ========= ", status));
  applyReachabilityStatus(status);
  // Set last, under the lock: a second caller waits until the first reading has been applied and
  // then returns at once.
  w.started = true;
}

void WendleNetworkUtil::updateNetworkStatus(const platform::Notification& notification) {
  // Only watchers post this notification, with themselves as its object.
  const auto* watcher = static_cast<const WendleReachability*>(notification.object);
  if (watcher == nullptr) return;
  {
    // The lock ends with this block, before the notification is posted, so observers do not run
    // while this method holds it.
    std::lock_guard lock(watch().classLock);
    const int32_t status = watcher->wendleCurrentReachabilityStatus();
    WendleUtil::log(WendleUtil::kLevel2,
                    fmt::format("updated network status [{}] ======== ", status));
    applyReachabilityStatus(status);
  }
  platform::NotificationCenter::defaultCenter().post(kNetworkStatusChangedNotification,
                                                     classObject());
}

const void* WendleNetworkUtil::classObject() {
  // Just the address matters: a static has one fixed address for the whole process, which makes it
  // usable as an identity to compare with.
  static const char identity = 0;
  return &identity;
}

std::string WendleNetworkUtil::watchedHostName() {
  const std::string url = roleUrl(kAdServerRole, "", "http");
  const std::string_view rest = std::string_view(url).substr(url.find("://") + 3);
  return std::string(rest.substr(0, rest.find_first_of(":/?#")));
}

bool WendleNetworkUtil::isNetworkReachable() {
  return !gNotReachable.load();
}

int32_t WendleNetworkUtil::networkStatus() {
  return gNetworkStatus.load();
}

void WendleNetworkUtil::applyReachabilityStatus(int32_t status) {
  // The watcher's numbers differ from the link kinds and must not be passed through: reading 2
  // becomes kStatusWWAN (3) and reading 1 becomes kStatusWiFi (2). An unknown reading such as 7 is
  // treated like 0.
  switch (status) {
    case 2:
      gNetworkStatus.store(kStatusWWAN);
      gNotReachable.store(false);
      break;
    case 1:
      gNetworkStatus.store(kStatusWiFi);
      gNotReachable.store(false);
      break;
    default:
      gNetworkStatus.store(kStatusNone);
      gNotReachable.store(true);
      break;
  }
}

std::optional<WendleErrorObject> WendleNetworkUtil::lastNetworkOperationError() {
  std::lock_guard lock(state().mutex);
  return state().lastError;
}

void WendleNetworkUtil::setLastNetworkOperationError(std::optional<WendleErrorObject> error) {
  std::lock_guard lock(state().mutex);
  state().lastError = std::move(error);
}

void WendleNetworkUtil::setNetworkLikelyNotReachable() {
  setLastNetworkOperationError(
      WendleErrorObject{kLikelyNotReachableDomain, 1, "The network is likely not reachable.", {}});
}

bool WendleNetworkUtil::isNetworkLikelyNotReachable() {
  // A not-reachable reading decides at once, whatever error is stored. Otherwise the stored error
  // counts, by its domain and not its code, until another result replaces it.
  if (!isNetworkReachable()) return true;
  const std::optional<WendleErrorObject> error = lastNetworkOperationError();
  return error && error->domain == kLikelyNotReachableDomain;
}

std::string WendleNetworkUtil::serverURL() {
  std::lock_guard lock(state().mutex);
  return filled(state().serverUrl, kCollectionRole, "/wsa.do");
}

void WendleNetworkUtil::setServerURL(std::string url) {
  std::lock_guard lock(state().mutex);
  state().serverUrl = std::move(url);
}

std::string WendleNetworkUtil::adServerUrl() {
  std::lock_guard lock(state().mutex);
  return filled(state().adServerUrl, kAdServerRole, "/v3/getPromos.do");
}

void WendleNetworkUtil::setAdServerUrl(std::string url) {
  std::lock_guard lock(state().mutex);
  state().adServerUrl = std::move(url);
}

std::string WendleNetworkUtil::adLogServerUrl() {
  std::lock_guard lock(state().mutex);
  return filled(state().adLogServerUrl, kAdLogRole, "/postPromoLog.do");
}

void WendleNetworkUtil::setAdLogServerUrl(std::string url) {
  std::lock_guard lock(state().mutex);
  state().adLogServerUrl = std::move(url);
}

void WendleNetworkUtil::setSecureTransportEnabled(bool enabled) {
  const std::string_view scheme = enabled ? "https" : "http";
  std::lock_guard lock(state().mutex);
  State& s = state();
  // Each URL is filled in before its scheme is changed, so one that was not yet asked for is
  // switched too. The switch is not remembered: a URL set afterwards keeps the scheme it was
  // given.
  s.serverUrl = withScheme(filled(s.serverUrl, kCollectionRole, "/wsa.do"), scheme);
  s.adServerUrl = withScheme(filled(s.adServerUrl, kAdServerRole, "/v3/getPromos.do"), scheme);
  s.adLogServerUrl = withScheme(filled(s.adLogServerUrl, kAdLogRole, "/postPromoLog.do"), scheme);
}

void WendleNetworkUtil::setAppVaultServerToStaging(bool staging) {
  std::lock_guard lock(state().mutex);
  state().productionAppVault = !staging;
}

std::string WendleNetworkUtil::appVaultServerUrl() {
  bool production;
  {
    // Just the flag is copied under the lock; the role lookup and the string building happen
    // outside it.
    std::lock_guard lock(state().mutex);
    production = state().productionAppVault;
  }
  return roleUrl(production ? kAppVaultRole : kAppVaultStagingRole, "/", "https");
}

std::string WendleNetworkUtil::roleUrl(std::string_view role, std::string_view path,
                                       std::string_view scheme) {
  // A role the hosts file lacks still gives a URL that names it, on a domain that never
  // resolves, so the failure says which role is missing.
  const std::string url =
      platform::HostRoles::shared()
          .url(role, path)
          .value_or("http://" + std::string(role) + ".invalid" + std::string(path));
  return withScheme(url, scheme);
}

std::string WendleNetworkUtil::withScheme(std::string_view url, std::string_view scheme) {
  const size_t separator = url.find("://");
  const std::string_view rest =
      separator == std::string_view::npos ? url : url.substr(separator + 3);
  return std::string(scheme) + "://" + std::string(rest);
}

void WendleNetworkUtil::resetForTesting() {
  {
    Watch& w = watch();
    std::lock_guard lock(w.classLock);
    // The observer goes before the watcher it listens to, and clearing the started flag lets a
    // later initNetworkReachability set both up again.
    w.observer.remove();
    w.hostWatcher.reset();
    w.started = false;
  }
  {
    std::lock_guard lock(state().mutex);
    state().lastError.reset();
    state().serverUrl.reset();
    state().adServerUrl.reset();
    state().adLogServerUrl.reset();
    state().productionAppVault = true;
  }
  gNotReachable.store(false);
  gNetworkStatus.store(kStatusNone);
}

}  // namespace tidora
