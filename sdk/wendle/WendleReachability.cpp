/*
 * Turns the flag word of a platform reachability watcher into a link kind and a set of yes/no
 * answers. The factories pair a platform watcher with a key, and the key later decides which rule
 * statusForFlags applies. Nothing is cached here: each query asks the platform watcher for its
 * flags again, so two queries in a row may see different words. Starting the notifier only adds a
 * posted notification on change; readings do not depend on it.
 */
#include "sdk/wendle/WendleReachability.h"

#include <fmt/core.h>

#include <utility>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "sdk/wendle/WendleUtil.h"

namespace tidora {

namespace {

using Flags = platform::ReachabilityFlags;

// Reads the address through unsigned char, so the bytes come out in memory order whatever the
// host's byte order; shifting the integer would reverse them on a little-endian machine. An
// address stored as 192, 168, 1, 20 yields those four numbers in that order.
std::vector<unsigned char> bytesInMemory(uint32_t address) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&address);
  return {bytes[0], bytes[1], bytes[2], bytes[3]};
}

}  // namespace

// Returning early on a null watcher keeps the rule that watcher_ is never null, which every other
// method relies on by dereferencing it unchecked. The host-name factory does the same.
std::unique_ptr<WendleReachability> WendleReachability::withAddress(
    std::vector<unsigned char> bytes, std::string key) {
  auto watcher = platform::ReachabilityWatcher::createWithAddress(std::move(bytes));
  if (!watcher) return nullptr;
  return std::unique_ptr<WendleReachability>(
      new WendleReachability(std::move(key), std::move(watcher)));
}

std::unique_ptr<WendleReachability> WendleReachability::wendleReachabilityWithHostName(
    std::string_view hostName) {
  auto watcher = platform::ReachabilityWatcher::createWithHostName(hostName);
  if (!watcher) return nullptr;
  return std::unique_ptr<WendleReachability>(
      new WendleReachability(std::string(hostName), std::move(watcher)));
}

std::unique_ptr<WendleReachability> WendleReachability::wendleReachabilityWithAddress(
    uint32_t address) {
  return withAddress(bytesInMemory(address), wendleMakeAddressKey(address));
}

std::string WendleReachability::wendleMakeAddressKey(uint32_t address) {
  const std::vector<unsigned char> bytes = bytesInMemory(address);
  return fmt::format("{}.{}.{}.{}", bytes[0], bytes[1], bytes[2], bytes[3]);
}

std::unique_ptr<WendleReachability> WendleReachability::wendleReachabilityForInternetConnection() {
  return withAddress({0, 0, 0, 0}, kInternetConnectionKey);
}

std::unique_ptr<WendleReachability> WendleReachability::wendleReachabilityForLocalWiFi() {
  return withAddress({169, 254, 0, 0}, kLocalWiFiKey);
}

WendleReachability::WendleReachability(std::string key,
                                       std::shared_ptr<platform::ReachabilityWatcher> watcher)
    : key_(std::move(key)), watcher_(std::move(watcher)) {}

// The change handler holds a bare `this`, so the watch has to stop before the object goes.
WendleReachability::~WendleReachability() {
  wendleStopNotifier();
}

// The handler ignores the word it is given; an observer takes the notification's object and
// queries it for the current state.
bool WendleReachability::wendleStartNotifier() {
  return watcher_->start([this](uint32_t) {
    platform::NotificationCenter::defaultCenter().post(kReachabilityChangedNotification, this);
  });
}

void WendleReachability::wendleStopNotifier() {
  watcher_->stop();
}

int32_t WendleReachability::wendleCurrentReachabilityStatus() const {
  const std::optional<uint32_t> flags = watcher_->flags();
  if (!flags) return kNotReachable;
  return wendleNetworkStatusForFlags(*flags);
}

int32_t WendleReachability::wendleNetworkStatusForFlags(uint32_t flags) const {
  return statusForFlags(key_, flags);
}

// The order of the tests decides the result. For the local Wi-Fi key only the direct bit counts,
// even when the cellular bit is set. Otherwise cellular wins before any connection bits are looked
// at, so reachable + cellular + connection required gives 2.
int32_t WendleReachability::statusForFlags(std::string_view key, uint32_t flags) {
  if ((flags & Flags::kReachable) == 0) return kNotReachable;
  if (key == kLocalWiFiKey) return (flags & Flags::kIsDirect) ? kReachableViaWiFi : kNotReachable;
  if (flags & Flags::kIsWWAN) return kReachableViaWWAN;
  const uint32_t rest = flags & ~(Flags::kReachable | Flags::kIsLocalAddress | Flags::kIsDirect);
  // This is an exact match: required and transient with nothing else means not reachable. Either
  // bit alone, or both with a further bit such as kConnectionOnTraffic, falls through to the Wi-Fi
  // result below.
  if (rest == (Flags::kConnectionRequired | Flags::kTransientConnection)) return kNotReachable;
  if (rest == 0) return kReachableViaWiFi;
  if (rest & (Flags::kTransientConnection | Flags::kConnectionRequired)) return kReachableViaWiFi;
  WendleUtil::log(WendleUtil::kLevel3, "Uncaught reachability test. Flags: ");
  return kNotReachable;
}

bool WendleReachability::isWendleReachable() const {
  const std::optional<uint32_t> flags = watcher_->flags();
  return flags && wendleNetworkStatusForFlags(*flags) != kNotReachable;
}

bool WendleReachability::isWendleReachableViaWiFi() const {
  return wendleCurrentReachabilityStatus() == kReachableViaWiFi;
}

bool WendleReachability::isWendleReachableViaWWAN() const {
  return wendleCurrentReachabilityStatus() == kReachableViaWWAN;
}

// This and the next two queries look at raw bits without asking for kReachable, so they can be
// true while isWendleReachable is false. An unreadable word counts as 0 and makes them false.
bool WendleReachability::isWendleConnectionRequired() const {
  return (wendleReachabilityFlags() & Flags::kConnectionRequired) != 0;
}

bool WendleReachability::isWendleConnectionOnDemand() const {
  const uint32_t flags = wendleReachabilityFlags();
  return (flags & Flags::kConnectionRequired) &&
         (flags & (Flags::kConnectionOnTraffic | Flags::kConnectionOnDemand));
}

bool WendleReachability::isWendleUserInterventionRequired() const {
  const uint32_t flags = wendleReachabilityFlags();
  return (flags & Flags::kConnectionRequired) && (flags & Flags::kInterventionRequired);
}

uint32_t WendleReachability::wendleReachabilityFlags() const {
  return watcher_->flags().value_or(0);
}

// Compares keys alone; two separate watchers made for one host name are equal, whether or not
// their notifiers run.
bool WendleReachability::isWendleReachabilityEqual(const WendleReachability& other) const {
  return key_ == other.key_;
}

}  // namespace tidora
