/*
 * Checks the route parsers and the route choice on fixed table text, so no test depends on the
 * machine's own routes. Each table mixes good lines with lines that must be dropped, and the
 * expected sizes and positions follow from which lines survive. The choice test parses the IPv4
 * table again and looks addresses up in it, so a change to that table affects two tests. The IPv4
 * words are written as a little-endian machine prints them.
 */
#include "platform/net/RouteTable.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using Bytes = std::vector<unsigned char>;

// A machine's table with a default route, its own link, a route that is down, a host route with
// a better metric, a mask with a hole and a line cut short.
constexpr char kIpv4Table[] =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
    "eth0\t00000000\t010200C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
    "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
    "wlan0\t0064A8C0\t00000000\t0000\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
    "eth1\t000200C0\t00000000\t0001\t0\t0\t50\t00FFFFFF\t0\t0\t0\n"
    "eth0\t00000A00\t00000000\t0201\t0\t0\t0\t0000FFFF\t0\t0\t0\n"
    "eth0\t0000000A\t00000000\t0001\t0\t0\t0\t00FF00FF\t0\t0\t0\n"
    "eth0\t0000000B\n";

// Five rows, of which three survive. The fourth has flags 00200200, whose lowest bit is clear, so
// it is not up; the fifth has "ZZ" where hex is expected.
constexpr char kIpv6Table[] =
    "fd000000000000000000000000000000 40 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 00000100 00000001 00000000 00000001     eth0\n"
    "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
    "fd000000000000000000000000000001 00000400 00000003 00000000 00000003     eth0\n"
    "00000000000000000000000000000001 80 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 00000000 00000008 00000000 80200001       lo\n"
    "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n"
    "20010db8000000000000000000000000 ZZ 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 00000000 00000001 00000000 00000001     eth0\n";

TEST(RouteTableTest, Ipv4TableKeepsTheRoutesThatAreUpAndRead) {
  const std::vector<Route> routes = parseIpv4Routes(kIpv4Table);
  // A fatal check, because the lines below index up to routes[3]. The wlan0 line is down, the
  // 00FF00FF mask has a hole and the last line has two columns.
  ASSERT_EQ(routes.size(), 4u);
  EXPECT_EQ(routes[0].destination, (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(routes[0].prefixLength, 0);
  EXPECT_TRUE(routes[0].viaGateway);
  EXPECT_EQ(routes[0].metric, 100u);
  EXPECT_EQ(routes[1].destination, (Bytes{192, 0, 2, 0}));
  EXPECT_EQ(routes[1].prefixLength, 24);
  EXPECT_FALSE(routes[1].viaGateway);
  EXPECT_EQ(routes[2].interface, "eth1");
  // "00000A00" is stored as 00 0A 00 00, and its flags 0201 set both the up and the reject bit.
  EXPECT_EQ(routes[3].destination, (Bytes{0, 10, 0, 0}));
  EXPECT_TRUE(routes[3].reject);
  EXPECT_TRUE(parseIpv4Routes("").empty());
  EXPECT_TRUE(parseIpv4Routes("only a header\n").empty());
}

TEST(RouteTableTest, Ipv6TableKeepsTheRoutesThatAreUpAndRead) {
  const std::vector<Route> routes = parseIpv6Routes(kIpv6Table);
  ASSERT_EQ(routes.size(), 3u) << "the unreachable default is not up; a bad prefix is skipped";
  EXPECT_EQ(routes[0].prefixLength, 64);
  EXPECT_EQ(routes[0].destination[0], 0xFD);
  EXPECT_FALSE(routes[0].viaGateway);
  EXPECT_EQ(routes[1].prefixLength, 0);
  EXPECT_TRUE(routes[1].viaGateway);
  EXPECT_EQ(routes[1].metric, 0x400u);
  EXPECT_EQ(routes[2].interface, "lo");
  EXPECT_EQ(routes[2].prefixLength, 128);
}

TEST(RouteTableTest, TheLongestPrefixWinsThenTheLowestMetric) {
  const std::vector<Route> routes = parseIpv4Routes(kIpv4Table);
  struct Case {
    Bytes address;
    const char* interface;  // nullptr: no route
    int prefix;
  };
  // The default route holds all three addresses, so the first and last cases also show that a
  // longer prefix beats it.
  const Case cases[] = {
      {{192, 0, 2, 9}, "eth0", 24},  // eth1's equal prefix has the worse metric
      {{198, 51, 100, 1}, "eth0", 0},
      {{0, 10, 3, 4}, "eth0", 16},
  };
  for (const Case& c : cases) {
    const Route* route = routeFor(routes, c.address);
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->interface, c.interface);
    EXPECT_EQ(route->prefixLength, c.prefix);
  }
  // Leaves out routes[0], the default, so nothing is left that holds 198.51.100.1.
  const std::vector<Route> noDefault(routes.begin() + 1, routes.end());
  EXPECT_EQ(routeFor(noDefault, {198, 51, 100, 1}), nullptr);
  EXPECT_EQ(routeFor(routes, Bytes(16, 0)), nullptr) << "an IPv6 address takes IPv6 routes only";
}

}  // namespace
}  // namespace platform
