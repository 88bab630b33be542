/*
 * Builds the list of interfaces from up to three sources, each filling what the one before left
 * out. readNetworkInterfaces first groups the getifaddrs entries by name, then lays the counters
 * of net/dev over them, and last reads a sysfs file for each interface that still has no MAC. The
 * parsing and grouping functions take text or a list from the caller, so they work without
 * touching the machine. Interfaces are matched by name throughout, with a linear search of the
 * vector.
 */
#include "platform/system/NetworkInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_link.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <bit>
#include <memory>

#include "platform/system/ProcText.h"

namespace platform {
namespace {

// Positions among the sixteen counters of a /proc/net/dev line.
constexpr size_t kNetDevFields = 16;
// Receiving takes the first eight counters of the line and sending the next eight, so bytes and
// packets come again at 8 and 9.
constexpr size_t kReceivedBytes = 0;
constexpr size_t kReceivedPackets = 1;
constexpr size_t kSentBytes = 8;
constexpr size_t kSentPackets = 9;

// The number of one bits of a netmask given as raw address bytes.
int prefixLength(const uint8_t* bytes, size_t length) {
  int bits = 0;
  for (size_t i = 0; i < length; ++i) bits += std::popcount(bytes[i]);
  return bits;
}

std::string formatAddress(int family, const void* raw) {
  // The IPv6 size, which includes the terminating zero, is also enough for an IPv4 address.
  char text[INET6_ADDRSTRLEN] = {};
  if (!::inet_ntop(family, raw, text, sizeof text)) return {};
  return text;
}

// The address of an AF_INET or AF_INET6 entry, or nullopt for any other family.
std::optional<InterfaceAddress> ipAddress(const struct ifaddrs& entry) {
  // ifa_addr must not be null here; interfacesFromIfaddrs skips such entries before calling.
  const int family = entry.ifa_addr->sa_family;
  InterfaceAddress address;
  const void* raw = nullptr;
  const void* mask = nullptr;
  size_t size = 0;
  if (family == AF_INET) {
    address.family = AddressFamily::IPv4;
    raw = &reinterpret_cast<const sockaddr_in*>(entry.ifa_addr)->sin_addr;
    if (entry.ifa_netmask)
      mask = &reinterpret_cast<const sockaddr_in*>(entry.ifa_netmask)->sin_addr;
    size = sizeof(in_addr);
  } else if (family == AF_INET6) {
    address.family = AddressFamily::IPv6;
    raw = &reinterpret_cast<const sockaddr_in6*>(entry.ifa_addr)->sin6_addr;
    if (entry.ifa_netmask) {
      mask = &reinterpret_cast<const sockaddr_in6*>(entry.ifa_netmask)->sin6_addr;
    }
    size = sizeof(in6_addr);
  } else {
    return std::nullopt;
  }
  address.address = formatAddress(family, raw);
  if (address.address.empty()) return std::nullopt;
  // Without a netmask the text stays empty and the prefix length 0, as for an IPv6 entry on a
  // tunnel that carries none.
  if (mask) {
    address.netmask = formatAddress(family, mask);
    address.prefixLength = prefixLength(static_cast<const uint8_t*>(mask), size);
  }
  return address;
}

// The pointer leads into the vector and is good only until the vector grows.
NetworkInterface* findInterface(std::vector<NetworkInterface>& interfaces, std::string_view name) {
  const auto it = std::find_if(interfaces.begin(), interfaces.end(),
                               [&](const NetworkInterface& i) { return i.name == name; });
  return it != interfaces.end() ? &*it : nullptr;
}

// Adding an interface may move the others, so a reference from an earlier call must not be kept
// across this one; callers look the name up again for each entry.
NetworkInterface& interfaceNamed(std::vector<NetworkInterface>& interfaces,
                                 const std::string& name) {
  if (NetworkInterface* found = findInterface(interfaces, name)) return *found;
  NetworkInterface& created = interfaces.emplace_back();
  created.name = name;
  return created;
}

struct IfaddrsDeleter {
  void operator()(struct ifaddrs* list) const { ::freeifaddrs(list); }
};

}  // namespace

std::optional<std::map<std::string, InterfaceCounters>> parseNetDev(std::string_view text,
                                                                    std::string* error) {
  std::map<std::string, InterfaceCounters> counters;
  proctext::forEachLine(text, [&](std::string_view line) {
    // Interface names cannot contain ':', and old kernels put no space after it ("eth0:1234").
    const size_t colon = line.find(':');
    // The first header line has no colon and ends here, as does the second.
    if (colon == std::string_view::npos) return;
    const std::string_view name = proctext::trim(line.substr(0, colon));
    const auto fields = proctext::splitFields(line.substr(colon + 1));
    // Fields beyond the sixteenth are ignored, so a longer line is still read.
    if (name.empty() || fields.size() < kNetDevFields) return;
    uint64_t values[kNetDevFields];
    for (size_t i = 0; i < kNetDevFields; ++i) {
      const auto value = proctext::parseUnsigned(fields[i]);
      // One unreadable counter drops the whole line, so no interface is stored with partly read
      // figures.
      if (!value) return;
      values[i] = *value;
    }
    counters[std::string(name)] = InterfaceCounters{
        .receivedBytes = values[kReceivedBytes],
        .receivedPackets = values[kReceivedPackets],
        .sentBytes = values[kSentBytes],
        .sentPackets = values[kSentPackets],
    };
  });
  if (counters.empty()) {
    if (error) *error = "net/dev: no readable interface line";
    return std::nullopt;
  }
  return counters;
}

std::string formatMac(const uint8_t* bytes, size_t length) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string mac;
  for (size_t i = 0; i < length; ++i) {
    if (i > 0) mac += ':';
    // The high four bits come first: 0xAC is written as "ac", and 0x02 keeps its leading zero.
    mac += kHex[bytes[i] >> 4];
    mac += kHex[bytes[i] & 0xf];
  }
  return mac;
}

std::vector<NetworkInterface> interfacesFromIfaddrs(const struct ifaddrs* list) {
  std::vector<NetworkInterface> interfaces;
  for (const struct ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_name) continue;
    NetworkInterface& interface = interfaceNamed(interfaces, entry->ifa_name);
    // Each entry of an interface sets the flags again, so the last one in the list decides.
    interface.up = entry->ifa_flags & IFF_UP;
    interface.running = entry->ifa_flags & IFF_RUNNING;
    interface.loopback = entry->ifa_flags & IFF_LOOPBACK;
    // The interface is already recorded with its flags at this point, so one without an address
    // still appears in the result.
    if (!entry->ifa_addr) continue;
    if (entry->ifa_addr->sa_family == AF_PACKET) {
      const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
      // The stated length can exceed the eight bytes sll_addr holds; the clamp keeps formatMac
      // from reading past the array.
      const size_t length = std::min<size_t>(link->sll_halen, sizeof link->sll_addr);
      interface.mac = formatMac(link->sll_addr, length);
      if (const auto* stats = static_cast<const rtnl_link_stats*>(entry->ifa_data)) {
        interface.counters = InterfaceCounters{.receivedBytes = stats->rx_bytes,
                                               .receivedPackets = stats->rx_packets,
                                               .sentBytes = stats->tx_bytes,
                                               .sentPackets = stats->tx_packets};
      }
    } else if (auto address = ipAddress(*entry)) {
      interface.addresses.push_back(std::move(*address));
    }
  }
  return interfaces;
}

std::vector<NetworkInterface> readNetworkInterfaces(const std::filesystem::path& procRoot,
                                                    const std::filesystem::path& sysRoot) {
  std::vector<NetworkInterface> interfaces;
  struct ifaddrs* raw = nullptr;
  if (::getifaddrs(&raw) == 0) {
    // The names and addresses are copied into strings, so the list can be freed at the end of this
    // block.
    const std::unique_ptr<struct ifaddrs, IfaddrsDeleter> list(raw);
    interfaces = interfacesFromIfaddrs(list.get());
  }
  // Taken before the loop below, because interfaceNamed adds to the vector. Tested inside the loop
  // instead, it would turn true after the first name and the remaining ones would be dropped.
  const bool haveList = !interfaces.empty();
  const auto netDev = proctext::readFile(procRoot / "net" / "dev");
  if (const auto counters = netDev ? parseNetDev(*netDev) : std::nullopt) {
    for (const auto& [name, figures] : *counters) {
      // With a list from getifaddrs, a name found only in net/dev is left out; without one, each
      // name creates its interface.
      NetworkInterface* interface =
          haveList ? findInterface(interfaces, name) : &interfaceNamed(interfaces, name);
      if (interface) interface->counters = figures;
    }
  }
  for (NetworkInterface& interface : interfaces) {
    // An all-zero MAC, as a loopback link entry may give, is text and not empty, so it is kept and
    // the file is not read.
    if (!interface.mac.empty()) continue;
    if (const auto text =
            proctext::readFile(sysRoot / "class" / "net" / interface.name / "address")) {
      // The text is trimmed because the sysfs file ends in a line break.
      interface.mac = std::string(proctext::trim(*text));
    }
  }
  return interfaces;
}

}  // namespace platform
