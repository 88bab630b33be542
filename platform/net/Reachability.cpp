#include "platform/net/Reachability.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>

namespace platform {
namespace {

constexpr int kNoOverride = -1;
std::atomic<int> gOverride{kNoOverride};

InterfaceAddress::Family familyOf(const sockaddr* address) {
  if (!address) return InterfaceAddress::Family::None;
  if (address->sa_family == AF_INET) return InterfaceAddress::Family::IPv4;
  if (address->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
    return IN6_IS_ADDR_LINKLOCAL(&in6->sin6_addr) ? InterfaceAddress::Family::IPv6LinkLocal
                                                  : InterfaceAddress::Family::IPv6;
  }
  return InterfaceAddress::Family::None;  // link-layer entries and the like
}

}  // namespace

NetworkStatus Reachability::currentReachabilityStatus() {
  const int forced = gOverride.load();
  if (forced != kNoOverride) return static_cast<NetworkStatus>(forced);
  return statusFor(interfaceAddresses());
}

void Reachability::setOverride(std::optional<NetworkStatus> status) {
  gOverride.store(status ? static_cast<int>(*status) : kNoOverride);
}

NetworkStatus Reachability::statusFor(const std::vector<InterfaceAddress>& addresses) {
  const bool reachable =
      std::any_of(addresses.begin(), addresses.end(), [](const InterfaceAddress& a) {
        const bool routable = a.family == InterfaceAddress::Family::IPv4 ||
                              a.family == InterfaceAddress::Family::IPv6;
        return a.up && !a.loopback && routable;
      });
  return reachable ? NetworkStatus::ReachableViaWiFi : NetworkStatus::NotReachable;
}

std::vector<InterfaceAddress> Reachability::interfaceAddresses() {
  std::vector<InterfaceAddress> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    InterfaceAddress address;
    address.interface = entry->ifa_name ? entry->ifa_name : "";
    address.up = (entry->ifa_flags & IFF_UP) && (entry->ifa_flags & IFF_RUNNING);
    address.loopback = entry->ifa_flags & IFF_LOOPBACK;
    address.family = familyOf(entry->ifa_addr);
    out.push_back(std::move(address));
  }
  freeifaddrs(list);
  return out;
}

}  // namespace platform
