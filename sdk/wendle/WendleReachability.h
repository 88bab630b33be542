// The SDK's reachability watcher: one host name or IPv4 address, its flag word, the link kind
// the word stands for, and a notification ("WendleReachabilityChangedNotification" on the
// default centre, with the watcher as object) each time the word changes once its notifier has
// started. A wrapper over platform::ReachabilityWatcher.
//
// Create and start watchers on the main thread, where the notifications are posted; readings
// may be taken on any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/ReachabilityWatcher.h"

namespace tidora {

class WendleReachability {
 public:
  static constexpr const char* kReachabilityChangedNotification =
      "WendleReachabilityChangedNotification";

  // The link kinds a watcher reports.
  static constexpr int32_t kNotReachable = 0;
  static constexpr int32_t kReachableViaWiFi = 1;  // or any link but a cellular one
  static constexpr int32_t kReachableViaWWAN = 2;

  static constexpr const char* kInternetConnectionKey = "InternetConnection";
  static constexpr const char* kLocalWiFiKey = "LocalWiFiConnection";

  // A watcher for `hostName` (its key); nullptr when none can be made (an empty name).
  static std::unique_ptr<WendleReachability> wendleReachabilityWithHostName(
      std::string_view hostName);
  // A watcher for an IPv4 address given as it lies in memory (network order), keyed
  // wendleMakeAddressKey(address).
  static std::unique_ptr<WendleReachability> wendleReachabilityWithAddress(uint32_t address);
  // "%d.%d.%d.%d" of the address's four bytes as they lie in memory, lowest first.
  static std::string wendleMakeAddressKey(uint32_t address);
  // The zero address, keyed "InternetConnection": the network at large.
  static std::unique_ptr<WendleReachability> wendleReachabilityForInternetConnection();
  // The link-local 169.254.0.0, keyed "LocalWiFiConnection".
  static std::unique_ptr<WendleReachability> wendleReachabilityForLocalWiFi();

  ~WendleReachability();
  WendleReachability(const WendleReachability&) = delete;
  WendleReachability& operator=(const WendleReachability&) = delete;

  const std::string& key() const { return key_; }

  // Starts posting the change notification; true once the watch runs. Main thread.
  bool wendleStartNotifier();
  void wendleStopNotifier();

  // The link kind of the flags now; kNotReachable when they cannot be read.
  int32_t wendleCurrentReachabilityStatus() const;
  // The link kind a flag word stands for, for this watcher's key.
  int32_t wendleNetworkStatusForFlags(uint32_t flags) const;
  static int32_t statusForFlags(std::string_view key, uint32_t flags);

  bool isWendleReachable() const;
  bool isWendleReachableViaWiFi() const;
  bool isWendleReachableViaWWAN() const;
  bool isWendleConnectionRequired() const;
  bool isWendleConnectionOnDemand() const;
  bool isWendleUserInterventionRequired() const;
  // The raw flag word; 0 when it cannot be read.
  uint32_t wendleReachabilityFlags() const;
  // Whether both watch the same key.
  bool isWendleReachabilityEqual(const WendleReachability& other) const;

 private:
  WendleReachability(std::string key, std::shared_ptr<platform::ReachabilityWatcher> watcher);
  static std::unique_ptr<WendleReachability> withAddress(std::vector<unsigned char> bytes,
                                                         std::string key);

  const std::string key_;
  const std::shared_ptr<platform::ReachabilityWatcher> watcher_;
};

}  // namespace tidora
