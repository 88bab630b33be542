/*
 * Turns the text of the kernel's two route tables into one list of Route values and picks the
 * entry that fits an address. readRoutes reads each /proc file whole and hands it to the matching
 * parser, which splits lines into columns and skips a line that does not read. Both address
 * families share the resulting vector, told apart by the destination's byte count. routeFor scans
 * that list and reads no file itself.
 */
#include "platform/net/RouteTable.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

// The flags both tables print, as the kernel's route flags define them.
constexpr unsigned long kRouteUp = 0x0001;
constexpr unsigned long kRouteGateway = 0x0002;
constexpr unsigned long kRouteReject = 0x0200;

// Takes bare hex digits only, with no sign, prefix or space. At most eight digits keep the value
// within 32 bits, which an unsigned long can hold, so the sum below cannot overflow.
std::optional<unsigned long> hexNumber(const std::string& text) {
  if (text.empty() || text.size() > 8) return std::nullopt;
  unsigned long value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * 16 + static_cast<unsigned long>(digit);
  }
  return value;
}

// /proc/net/route prints each address as the 32-bit word that holds it in memory, so the bytes
// come back in network order by storing the word the same way.
std::optional<std::vector<unsigned char>> ipv4Word(const std::string& text) {
  auto word = hexNumber(text);
  // hexNumber also takes shorter text, so the full eight digits are required here. On a
  // little-endian machine "000200C0" is stored as C0 00 02 00, which is 192.0.2.0.
  if (!word || text.size() != 8) return std::nullopt;
  const uint32_t stored = static_cast<uint32_t>(*word);
  std::vector<unsigned char> bytes(4);
  std::memcpy(bytes.data(), &stored, 4);
  return bytes;
}

std::optional<std::vector<unsigned char>> ipv6Bytes(const std::string& text) {
  if (text.size() != 32) return std::nullopt;
  std::vector<unsigned char> bytes;
  for (size_t i = 0; i < 32; i += 2) {
    auto byte = hexNumber(text.substr(i, 2));
    if (!byte) return std::nullopt;
    bytes.push_back(static_cast<unsigned char>(*byte));
  }
  return bytes;
}

// A netmask's length, or nullopt for a mask whose ones are not all leading.
std::optional<int> prefixOfMask(const std::vector<unsigned char>& mask) {
  int length = 0;
  bool ended = false;
  for (unsigned char byte : mask) {
    for (int bit = 7; bit >= 0; --bit) {
      const bool one = (byte >> bit) & 1;
      // A one after a zero is a hole: FF 00 FF 00 fails in its third byte, while FF FF FF 00 gives
      // 24.
      if (one && ended) return std::nullopt;
      if (one) ++length;
      ended = ended || !one;
    }
  }
  return length;
}

// A prefix of 0 compares no bytes, so a default route holds every address of its own family; the
// size check alone keeps the families apart.
bool holds(const Route& route, const std::vector<unsigned char>& address) {
  if (route.destination.size() != address.size()) return false;
  int left = route.prefixLength;
  for (size_t i = 0; i < address.size() && left > 0; ++i, left -= 8) {
    // Whole bytes come first, then the remainder: a /20 compares two full bytes and masks the
    // third with 0xF0.
    const unsigned mask = left >= 8 ? 0xFFu : (0xFFu << (8 - left)) & 0xFFu;
    if ((route.destination[i] & mask) != (address[i] & mask)) return false;
  }
  return true;
}

std::string readWhole(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> fields(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string field; in >> field;) out.push_back(field);
  return out;
}

}  // namespace

std::vector<Route> parseIpv4Routes(std::string_view text) {
  std::vector<Route> routes;
  std::istringstream lines{std::string(text)};
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line)) {
    // Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT
    const std::vector<std::string> f = fields(line);
    if (f.size() < 8) continue;
    auto destination = ipv4Word(f[1]);
    auto flags = hexNumber(f[3]);
    auto mask = ipv4Word(f[7]);
    if (!destination || !flags || !mask || !(*flags & kRouteUp)) continue;
    auto prefix = prefixOfMask(*mask);
    if (!prefix) continue;
    char* end = nullptr;
    const unsigned long metric = std::strtoul(f[6].c_str(), &end, 10);
    // A column without digits leaves end at its start and trailing text leaves it before the
    // terminator; both skip the line.
    if (*end != '\0') continue;
    routes.push_back(Route{std::move(*destination), *prefix, f[0], (*flags & kRouteGateway) != 0,
                           (*flags & kRouteReject) != 0, static_cast<unsigned>(metric)});
  }
  return routes;
}

std::vector<Route> parseIpv6Routes(std::string_view text) {
  std::vector<Route> routes;
  std::istringstream lines{std::string(text)};
  std::string line;
  while (std::getline(lines, line)) {
    // destination prefix source prefix next-hop metric refcount use flags interface
    const std::vector<std::string> f = fields(line);
    if (f.size() < 10) continue;
    auto destination = ipv6Bytes(f[0]);
    auto prefix = hexNumber(f[1]);
    auto metric = hexNumber(f[5]);
    auto flags = hexNumber(f[8]);
    // The prefix is printed in hex, so "40" is 64. Its bound is checked before the cast to int.
    if (!destination || !prefix || *prefix > 128 || !metric || !flags) continue;
    if (!(*flags & kRouteUp)) continue;
    routes.push_back(Route{std::move(*destination), static_cast<int>(*prefix), f[9],
                           (*flags & kRouteGateway) != 0, (*flags & kRouteReject) != 0,
                           static_cast<unsigned>(*metric)});
  }
  return routes;
}

std::vector<Route> readRoutes() {
  std::vector<Route> routes = parseIpv4Routes(readWhole("/proc/net/route"));
  for (Route& route : parseIpv6Routes(readWhole("/proc/net/ipv6_route"))) {
    routes.push_back(std::move(route));
  }
  return routes;
}

// The result points into routes, so it is valid only while that vector lives unchanged. Reject
// routes compete like the others, so the caller has to check that flag.
const Route* routeFor(const std::vector<Route>& routes, const std::vector<unsigned char>& address) {
  const Route* best = nullptr;
  for (const Route& route : routes) {
    if (!holds(route, address)) continue;
    if (!best || route.prefixLength > best->prefixLength ||
        (route.prefixLength == best->prefixLength && route.metric < best->metric)) {
      best = &route;
    }
  }
  return best;
}

}  // namespace platform
