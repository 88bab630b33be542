// The kernel's routing table as /proc/net/route (IPv4) and /proc/net/ipv6_route (IPv6) list it:
// where the reachability watcher looks for a way out without sending anything.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct Route {
  // The destination network, 4 or 16 bytes in network order.
  std::vector<unsigned char> destination;
  int prefixLength = 0;
  std::string interface;
  bool viaGateway = false;  // the next hop is a router, not the destination's own link
  bool reject = false;      // an unreachable or prohibit route: packets there are refused
  unsigned metric = 0;
};

// The routes of /proc/net/route's text: every line after the header with the interface,
// destination, gateway, flags, metric and mask columns. Only routes that are up are kept; lines
// that do not read are skipped.
std::vector<Route> parseIpv4Routes(std::string_view text);

// The routes of /proc/net/ipv6_route's text (no header; ten columns per line), likewise.
std::vector<Route> parseIpv6Routes(std::string_view text);

// Both tables of this machine; a table that cannot be read adds nothing. Any thread.
std::vector<Route> readRoutes();

// The route the kernel would pick for `address` (4 or 16 bytes): the longest prefix that holds
// it, the lowest metric among equals. nullptr when no route holds it.
const Route* routeFor(const std::vector<Route>& routes, const std::vector<unsigned char>& address);

}  // namespace platform
