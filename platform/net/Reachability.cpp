/*
 * Turns the machine's interface list into one coarse network status. A listing from getifaddrs is
 * flattened into plain records, and the status is worked out from those records alone, so
 * statusFor can also be fed a hand-made list. A process-wide atomic override is looked at first
 * and, when set, keeps the interfaces from being read at all. Nothing is cached: without an
 * override, each query lists the interfaces afresh.
 */
#include "platform/net/Reachability.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>

namespace platform {
namespace {

// Lies outside the enum's values, which run from 0 to 2, so one atomic int can hold both "unset"
// and any status.
constexpr int kNoOverride = -1;
std::atomic<int> gOverride{kNoOverride};

ReachabilityAddress::Family familyOf(const sockaddr* address) {
  // getifaddrs leaves the address null for an interface that has none.
  if (!address) return ReachabilityAddress::Family::None;
  if (address->sa_family == AF_INET) return ReachabilityAddress::Family::IPv4;
  if (address->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
    return IN6_IS_ADDR_LINKLOCAL(&in6->sin6_addr) ? ReachabilityAddress::Family::IPv6LinkLocal
                                                  : ReachabilityAddress::Family::IPv6;
  }
  return ReachabilityAddress::Family::None;  // link-layer entries and the like
}

std::vector<unsigned char> bytesOf(const sockaddr* address) {
  if (!address) return {};
  if (address->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(address);
    const auto* first = reinterpret_cast<const unsigned char*>(&in->sin_addr);
    // Copies the bytes out, since the list they point into is freed before interfaceAddresses
    // returns. They stay in network order.
    return {first, first + sizeof(in->sin_addr)};
  }
  if (address->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
    const auto* first = reinterpret_cast<const unsigned char*>(&in6->sin6_addr);
    return {first, first + sizeof(in6->sin6_addr)};
  }
  return {};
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

NetworkStatus Reachability::statusFor(const std::vector<ReachabilityAddress>& addresses) {
  const bool reachable =
      std::any_of(addresses.begin(), addresses.end(), [](const ReachabilityAddress& a) {
        const bool routable = a.family == ReachabilityAddress::Family::IPv4 ||
                              a.family == ReachabilityAddress::Family::IPv6;
        return a.up && !a.loopback && routable;
      });
  return reachable ? NetworkStatus::ReachableViaWiFi : NetworkStatus::NotReachable;
}

std::vector<ReachabilityAddress> Reachability::interfaceAddresses() {
  std::vector<ReachabilityAddress> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    ReachabilityAddress address;
    address.interface = entry->ifa_name ? entry->ifa_name : "";
    // IFF_UP alone stays set on an interface whose cable is unplugged, so IFF_RUNNING is required
    // too.
    address.up = (entry->ifa_flags & IFF_UP) && (entry->ifa_flags & IFF_RUNNING);
    address.loopback = entry->ifa_flags & IFF_LOOPBACK;
    address.family = familyOf(entry->ifa_addr);
    address.bytes = bytesOf(entry->ifa_addr);
    out.push_back(std::move(address));
  }
  freeifaddrs(list);
  return out;
}

}  // namespace platform
