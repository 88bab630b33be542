// Watches whether one host or address can be reached, the way the phone's reachability service
// did: a flag word read on demand, and a callback on the main run loop each time the word
// changes. Linux tells no link kinds apart, so the word never carries the cellular (WWAN) bit nor
// any connection-required state: a target is reachable when a route leads to it through an
// interface that is up and not loopback. Host names are never resolved (the phone did not wait
// for that either); a numeric name is taken as its address and "localhost" as the loopback one.
// The watched word is read again whenever the kernel reports a change of links, addresses or
// routes, and a test can set the word for every watcher with setOverrideForTesting.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/Reachability.h"
#include "platform/net/RouteTable.h"

namespace platform {

// The flag bits, as the phone's reachability service numbered them.
struct ReachabilityFlags {
  static constexpr uint32_t kTransientConnection = 0x1;
  static constexpr uint32_t kReachable = 0x2;
  static constexpr uint32_t kConnectionRequired = 0x4;
  static constexpr uint32_t kConnectionOnTraffic = 0x8;
  static constexpr uint32_t kInterventionRequired = 0x10;
  static constexpr uint32_t kConnectionOnDemand = 0x20;
  static constexpr uint32_t kIsLocalAddress = 0x10000;
  static constexpr uint32_t kIsDirect = 0x20000;
  static constexpr uint32_t kIsWWAN = 0x40000;
};

// What the flags are worked out from: the interfaces' addresses and the routing table.
struct NetworkState {
  std::vector<ReachabilityAddress> addresses;
  std::vector<Route> routes;

  // This machine's state; nullopt when its interfaces cannot be listed. Any thread.
  static std::optional<NetworkState> read();
};

class ReachabilityWatcher {
 public:
  using Callback = std::function<void(uint32_t flags)>;

  // What a watcher watches: a host name, or an address of 4 (IPv4) or 16 (IPv6) bytes in network
  // order. The IPv4 zero address stands for the network at large; an IPv4 link-local address
  // (169.254.0.0/16) for the local link, which counts as reachable and direct while an interface
  // that is up holds a link-local address of either family.
  struct Target {
    std::string hostName;
    std::vector<unsigned char> address;
  };

  // A watcher for `hostName`; nullptr for an empty name. Any thread.
  static std::shared_ptr<ReachabilityWatcher> createWithHostName(std::string_view hostName);
  // A watcher for an address of 4 or 16 bytes in network order; nullptr for any other length.
  // Any thread.
  static std::shared_ptr<ReachabilityWatcher> createWithAddress(std::vector<unsigned char> address);

  // Stops the watch; a callback already posted to the main loop is then dropped.
  ~ReachabilityWatcher();
  ReachabilityWatcher(const ReachabilityWatcher&) = delete;
  ReachabilityWatcher& operator=(const ReachabilityWatcher&) = delete;

  const Target& target() const { return target_; }

  // The flag word now: the test override when one is set, else worked out from the machine's
  // state; nullopt when that cannot be read. Any thread.
  std::optional<uint32_t> flags() const;

  // Begins the watch: the word is taken as it is now, and from then on `callback` runs on the
  // main run loop with the new word each time it changes, never inside this call. Starting a
  // started watcher replaces its callback. Answers true; any thread. Where the kernel's change
  // reports cannot be had, only the override's changes are seen.
  bool start(Callback callback);
  // Ends the watch; a callback posted but not yet run is dropped. Any thread.
  void stop();
  bool isActive() const;

  // Makes every watcher's word `flags` (nullopt: worked out from the machine again) and posts
  // the callbacks of started watchers whose word changed. Any thread; meant for tests.
  static void setOverrideForTesting(std::optional<uint32_t> flags);

  // Reads the word of every started watcher again and posts the callbacks of those whose word
  // changed, as after the kernel's report of a change. Any thread.
  static void recheckAll();

  // The word that `state` gives `target`.
  static uint32_t flagsFor(const Target& target, const NetworkState& state);

 private:
  explicit ReachabilityWatcher(Target target);
  void recheck(const std::optional<NetworkState>& state);

  const Target target_;
  std::weak_ptr<ReachabilityWatcher> self_;
  // Guarded by the watch registry's lock.
  Callback callback_;
  uint32_t lastFlags_ = 0;
  uint64_t generation_ = 0;  // moves on at every start and stop, so stale posts are dropped
  bool active_ = false;
};

}  // namespace platform
