/*
 * Keeps a current network type by watching the ad server's host. The first use of the shared
 * checker starts a watch, whose reports all end in setNetworkTypeFromFlags, which counts them and
 * sets the type. The first report is posted to the main loop, so the type stays unknown until that
 * loop turns. Stopping drops the watch and the type but keeps the count.
 */
#include "sdk/ads/VZANetworkChecker.h"

#include "platform/foundation/RunLoop.h"
#include "platform/net/HostRoles.h"
#include "platform/net/ReachabilityWatcher.h"
#include "platform/net/Url.h"

namespace tidora {

VZANetworkChecker& VZANetworkChecker::sharedChecker() {
  static VZANetworkChecker* const checker = new VZANetworkChecker();
  // The flag is cleared before the start, so later uses do not start a watch that was switched off
  // on purpose.
  if (checker->startOnNextUse_) {
    checker->startOnNextUse_ = false;
    checker->setEnabled(true);
  }
  return *checker;
}

void VZANetworkChecker::setEnabled(bool enabled) {
  if (enabled == isEnabled()) return;
  if (enabled) {
    startNetworkChecking();
  } else {
    stopNetworkChecking();
  }
}

void VZANetworkChecker::startNetworkChecking() {
  // Done even when a watch is running: the type is then unknown until the next report.
  networkType_ = kNetworkTypeUnknown;
  if (watcher_) return;
  std::shared_ptr<platform::ReachabilityWatcher> watcher =
      platform::ReachabilityWatcher::createWithHostName(watchedHostName());
  // Without a watcher the checker stays disabled, and a later start may try again.
  if (!watcher) return;
  watcher_ = watcher;
  watcher_->start([this](uint32_t flags) { setNetworkTypeFromFlags(flags); });
  // The system's watch reported the word it found once the name was looked at; ours reports
  // changes only, so the first report is posted here. It belongs to this watch alone.
  std::weak_ptr<platform::ReachabilityWatcher> posted = watcher;
  platform::RunLoop::main().post([this, posted] {
    std::shared_ptr<platform::ReachabilityWatcher> current = posted.lock();
    // After a stop and a new start, the old watch's report fails this comparison, so only the new
    // watch delivers a first report.
    if (!current || current != watcher_ || !current->isActive()) return;
    setNetworkTypeFromFlags(current->flags().value_or(0));
  });
}

void VZANetworkChecker::stopNetworkChecking() {
  if (!watcher_) return;
  watcher_->stop();
  watcher_.reset();
  networkType_ = kNetworkTypeUnknown;
}

void VZANetworkChecker::setNetworkTypeFromFlags(uint32_t flags) {
  ++changeCount_;
  // The cellular bit counts only together with the reachable bit; alone it still means not
  // reachable.
  if (flags & platform::ReachabilityFlags::kReachable) {
    networkType_ = (flags & platform::ReachabilityFlags::kIsWWAN) ? kNetworkTypeCellular
                                                                   : kNetworkTypeWiFi;
  } else {
    networkType_ = kNetworkTypeNotReachable;
  }
}

std::optional<std::string> VZANetworkChecker::networkTypeString() const {
  switch (networkType_) {
    case kNetworkTypeWiFi:
      return "wi";
    case kNetworkTypeCellular:
      return "ed";
    default:
      return std::nullopt;
  }
}

std::string VZANetworkChecker::watchedHostName() {
  std::optional<std::string> base =
      platform::HostRoles::shared().baseUrl(platform::HostRoles::kAds);
  if (!base) return {};
  std::optional<platform::Url> url = platform::Url::parse(*base);
  return url ? url->host() : std::string();
}

void VZANetworkChecker::resetForTesting() {
  stopNetworkChecking();
  changeCount_ = 0;
  startOnNextUse_ = true;
}

}  // namespace tidora
