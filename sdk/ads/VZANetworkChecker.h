// Watches whether the ad server can be reached, and over which kind of link, so that every ad
// request can tell the server its network ("net"). It watches the host of the "ads" role; the
// machine tells no cellular link apart, so the type it reports here is Wi-Fi or unreachable.
//
// One checker lives for the process; the first request's parameters make it and start it
// watching. Reports arrive on the main run loop; everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class ReachabilityWatcher;
}

namespace tidora {

class VZANetworkChecker {
 public:
  // The kinds of network the checker names.
  enum NetworkType : int {
    kNetworkTypeUnknown = 0,  // no report yet, or not watching
    kNetworkTypeNotReachable = 1,
    kNetworkTypeWiFi = 2,
    kNetworkTypeCellular = 3,
  };

  VZANetworkChecker(const VZANetworkChecker&) = delete;
  VZANetworkChecker& operator=(const VZANetworkChecker&) = delete;

  // The process's checker: made on first use, and then it starts watching.
  static VZANetworkChecker& sharedChecker();

  // Whether it is watching.
  bool isEnabled() const { return watcher_ != nullptr; }
  // Starts or stops watching when the value changes.
  void setEnabled(bool enabled);
  // Forgets the type and, unless already watching, starts watching the ad server's host. The
  // word as it stands is reported on a later turn of the main loop (the first report), then
  // every change of it. Without a host to watch it stays unknown and not watching.
  void startNetworkChecking();
  // Stops watching and forgets the type; reports already posted are dropped.
  void stopNetworkChecking();

  // Counts a report and takes the type from its reachability word: reachable over the cellular
  // network, reachable (over Wi-Fi), or not reachable.
  void setNetworkTypeFromFlags(uint32_t flags);

  int networkType() const { return networkType_; }
  // The number of reports received so far.
  uint32_t changeCount() const { return changeCount_; }
  // "wi" for Wi-Fi, "ed" for the cellular network, nullopt otherwise.
  std::optional<std::string> networkTypeString() const;

  // The host name watched: that of the "ads" role's base URL; "" when the role has none.
  static std::string watchedHostName();

  // Stops watching and forgets type and count; the next sharedChecker() starts watching again,
  // as a new process's first use would (tests).
  void resetForTesting();

 private:
  VZANetworkChecker() = default;

  std::shared_ptr<platform::ReachabilityWatcher> watcher_;
  int networkType_ = kNetworkTypeUnknown;
  uint32_t changeCount_ = 0;
  bool startOnNextUse_ = true;  // made, or reset by a test, and not yet used
};

}  // namespace tidora
