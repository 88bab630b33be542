// Whether the network can be reached, and how. The phone told Wi-Fi from a cellular (WWAN)
// connection; a Linux machine has neither, so any interface other than loopback that is up,
// running and holds a routable address counts as reachable, and is reported as Wi-Fi.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class NetworkStatus { NotReachable, ReachableViaWiFi, ReachableViaWWAN };

// One address of one network interface, as the system lists them (an interface with several
// addresses appears several times).
struct ReachabilityAddress {
  enum class Family { None, IPv4, IPv6, IPv6LinkLocal };

  std::string interface;
  bool up = false;  // administratively up and with a carrier
  bool loopback = false;
  Family family = Family::None;
  // The address itself, 4 bytes for IPv4 and 16 for IPv6 in network order; empty for the other
  // families.
  std::vector<unsigned char> bytes{};
};

class Reachability {
 public:
  // The test override when one is set, else the status the machine's interfaces give. Any
  // thread.
  static NetworkStatus currentReachabilityStatus();

  // Makes currentReachabilityStatus() answer `status` for the whole process, or, with nullopt,
  // read the interfaces again. Any thread; meant for tests.
  static void setOverride(std::optional<NetworkStatus> status);

  // The status a list of interface addresses gives: Wi-Fi when a non-loopback interface is up
  // with an IPv4 or a non-link-local IPv6 address (link-local addresses appear on every
  // interface that is up, connected or not), otherwise not reachable.
  static NetworkStatus statusFor(const std::vector<ReachabilityAddress>& addresses);

  // The machine's interface addresses; empty when they cannot be read.
  static std::vector<ReachabilityAddress> interfaceAddresses();
};

}  // namespace platform
