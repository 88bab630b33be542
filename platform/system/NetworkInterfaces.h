// The machine's network interfaces: name, state flags, IPv4 and IPv6 addresses with their
// netmasks, hardware (MAC) address and the bytes received and sent since boot. The device
// screen lists them and the traffic figures are sampled from the counters.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ifaddrs;

namespace platform {

enum class AddressFamily { IPv4, IPv6 };

struct InterfaceAddress {
  AddressFamily family = AddressFamily::IPv4;
  std::string address;   // "192.168.1.20", "fe80::1"
  std::string netmask;   // "255.255.255.0", "ffff:ffff:ffff:ffff::"; empty if none was given
  int prefixLength = 0;  // the number of leading one bits in the netmask

  friend bool operator==(const InterfaceAddress&, const InterfaceAddress&) = default;
};

struct InterfaceCounters {
  uint64_t receivedBytes = 0;
  uint64_t receivedPackets = 0;
  uint64_t sentBytes = 0;
  uint64_t sentPackets = 0;

  friend bool operator==(const InterfaceCounters&, const InterfaceCounters&) = default;
};

struct NetworkInterface {
  std::string name;
  bool up = false;        // administratively up (IFF_UP)
  bool running = false;   // has a carrier (IFF_RUNNING)
  bool loopback = false;  // IFF_LOOPBACK
  std::string mac{};      // "02:42:ac:11:00:02"; empty when the interface has none
  std::vector<InterfaceAddress> addresses{};
  InterfaceCounters counters{};

  friend bool operator==(const NetworkInterface&, const NetworkInterface&) = default;
};

// Parses /proc/net/dev into counters by interface name. Lines that do not hold the sixteen
// counters are skipped; nullopt with *error set when no line could be read at all.
std::optional<std::map<std::string, InterfaceCounters>> parseNetDev(std::string_view text,
                                                                    std::string* error = nullptr);

// Groups a getifaddrs list by interface, in the order the interfaces first appear: flags, IPv4
// and IPv6 addresses, and from the link-layer (AF_PACKET) entry the MAC and the kernel's 32-bit
// counters. Entries of other families and entries without an address add only the interface.
// Does not take ownership of `list`, which may be null.
std::vector<NetworkInterface> interfacesFromIfaddrs(const struct ifaddrs* list);

// "aa:bb:cc:dd:ee:ff" for `length` bytes, lower case; empty for a length of 0.
std::string formatMac(const uint8_t* bytes, size_t length);

// Reads the machine's interfaces through getifaddrs, replacing its counters with the 64-bit ones
// of `procRoot`/net/dev (the 32-bit ones wrap after 4 GiB) and filling a missing MAC from
// `sysRoot`/class/net/<name>/address. If getifaddrs fails, the interfaces named in
// `procRoot`/net/dev are returned with their counters only. Any thread.
std::vector<NetworkInterface> readNetworkInterfaces(const std::filesystem::path& procRoot,
                                                    const std::filesystem::path& sysRoot);

}  // namespace platform
