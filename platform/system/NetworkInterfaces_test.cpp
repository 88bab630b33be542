/*
 * Checks the parsing and grouping functions on made-up input, so the results do not depend on the
 * machine's own interfaces. The net/dev tests feed fixed text to parseNetDev, and formatMac is
 * tried on short byte arrays. For the getifaddrs tests, IfaddrsBuilder fills real socket address
 * structures, keeps them alive in its deques and chains the entries when list is called; the
 * builder must therefore outlive the use of that list.
 */
#include "platform/system/NetworkInterfaces.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <linux/if_link.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <deque>
#include <string>

namespace platform {
namespace {

// Three good lines and two bad ones. bad0 has too few fields, while bad1 has exactly sixteen and
// so passes the count check, failing only at "nine" in the place of the sent bytes.
constexpr std::string_view kNetDev =
    "Inter-|   Receive                                                |  Transmit\n"
    " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs "
    "drop fifo colls carrier compressed\n"
    "    lo:    3267      29    0    0    0     0          0         0     3267      29    0    "
    "0    0     0       0          0\n"
    "  eth0: 39628847    1183    0    0    0     0          0         0    48388     547    0    "
    "0    0     0       0          0\n"
    // Old kernels put no space after the colon; counters beyond 32 bits must survive.
    "wlan0:8589934592 7 0 0 0 0 0 0 12 3 0 0 0 0 0 0\n"
    "  bad0: 1 2 3\n"
    "  bad1: 1 2 3 4 5 6 7 8 nine 10 11 12 13 14 15 16\n";

TEST(NetDevTest, ReadsCountersByInterface) {
  std::string error;
  const auto counters = parseNetDev(kNetDev, &error);
  ASSERT_TRUE(counters) << error;
  // lo, eth0 and wlan0 remain; the header lines and both bad lines must leave no entry and must
  // not make the whole parse fail.
  ASSERT_EQ(counters->size(), 3u);
  EXPECT_EQ(counters->at("lo"), (InterfaceCounters{3267, 29, 3267, 29}));
  EXPECT_EQ(counters->at("eth0"), (InterfaceCounters{39628847, 1183, 48388, 547}));
  // 8589934592 is 2 × 2^32, so a counter cut to 32 bits would show up here as 0.
  EXPECT_EQ(counters->at("wlan0"), (InterfaceCounters{8589934592u, 7, 12, 3}));
}

TEST(NetDevTest, NothingReadableIsAnError) {
  // No line at all, header lines without a colon, and an interface line with three counters each
  // leave the map empty by a different way.
  for (const char* text : {"", "Inter-|   Receive\n face |bytes\n", "  eth0: 1 2 3\n"}) {
    std::string error;
    EXPECT_FALSE(parseNetDev(text, &error)) << text;
    EXPECT_FALSE(error.empty());
  }
}

TEST(NetDevTest, FormatMacWritesLowerCaseHexPairs) {
  // 0x02 and 0x00 check that leading zeros are kept, 0xAC and 0xFF that letters come out in lower
  // case.
  const uint8_t mac[] = {0x02, 0x42, 0xAC, 0x11, 0x00, 0xFF};
  EXPECT_EQ(formatMac(mac, 6), "02:42:ac:11:00:ff");
  EXPECT_EQ(formatMac(mac, 1), "02");
  EXPECT_EQ(formatMac(mac, 0), "");
}

// Builds a getifaddrs-shaped list the way glibc's netlink reader lays it out: a link entry per
// interface, then its addresses.
class IfaddrsBuilder {
 public:
  // `mac` must fit the eight bytes of sll_addr. The packet counts are fixed at 1 received and 2
  // sent, which the expected counters below rely on.
  void link(const char* name, unsigned flags, std::vector<uint8_t> mac, uint32_t rxBytes,
            uint32_t txBytes) {
    auto& address = storage_.emplace_back();
    auto* ll = reinterpret_cast<sockaddr_ll*>(&address);
    ll->sll_family = AF_PACKET;
    // An empty `mac` leaves the length at 0, which is how an interface without a hardware address
    // is built.
    ll->sll_halen = static_cast<unsigned char>(mac.size());
    if (!mac.empty()) std::memcpy(ll->sll_addr, mac.data(), mac.size());
    auto& stats = stats_.emplace_back();
    stats.rx_bytes = rxBytes;
    stats.tx_bytes = txBytes;
    stats.rx_packets = 1;
    stats.tx_packets = 2;
    add(name, flags, ll, nullptr, &stats);
  }

  // The address and mask each get their own storage element. The reference to the first stays good
  // when the second is added, because a deque does not move its elements when it grows at the end.
  void inet(const char* name, unsigned flags, const char* address, const char* mask) {
    auto* a = reinterpret_cast<sockaddr_in*>(&storage_.emplace_back());
    a->sin_family = AF_INET;
    inet_pton(AF_INET, address, &a->sin_addr);
    auto* m = reinterpret_cast<sockaddr_in*>(&storage_.emplace_back());
    m->sin_family = AF_INET;
    inet_pton(AF_INET, mask, &m->sin_addr);
    add(name, flags, a, m, nullptr);
  }

  void inet6(const char* name, unsigned flags, const char* address, const char* mask) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&storage_.emplace_back());
    a->sin6_family = AF_INET6;
    inet_pton(AF_INET6, address, &a->sin6_addr);
    sockaddr_in6* m = nullptr;
    // A null `mask` leaves ifa_netmask null, the case in which no netmask text and a prefix length
    // of 0 are expected.
    if (mask) {
      m = reinterpret_cast<sockaddr_in6*>(&storage_.emplace_back());
      m->sin6_family = AF_INET6;
      inet_pton(AF_INET6, mask, &m->sin6_addr);
    }
    add(name, flags, a, m, nullptr);
  }

  // Makes an entry with no address, which should add the interface and its flags and nothing more.
  void bare(const char* name, unsigned flags) { add(name, flags, nullptr, nullptr, nullptr); }

  // Links the entries in the order they were added. The last one's ifa_next is still null from its
  // creation and ends the list; with no entries the result is a null list.
  const ifaddrs* list() {
    for (size_t i = 0; i + 1 < entries_.size(); ++i) entries_[i].ifa_next = &entries_[i + 1];
    return entries_.empty() ? nullptr : &entries_.front();
  }

 private:
  void add(const char* name, unsigned flags, void* address, void* mask, void* data) {
    auto& entry = entries_.emplace_back();
    // Only the pointer is stored, so the name must outlive the builder's list; the tests pass
    // string literals. The cast is needed because ifa_name is not const, though the code under
    // test only reads it.
    entry.ifa_name = const_cast<char*>(name);
    entry.ifa_flags = flags;
    entry.ifa_addr = static_cast<sockaddr*>(address);
    entry.ifa_netmask = static_cast<sockaddr*>(mask);
    entry.ifa_data = data;
  }

  // deques keep addresses stable while the list grows.
  std::deque<sockaddr_storage> storage_;
  std::deque<rtnl_link_stats> stats_;
  std::deque<ifaddrs> entries_;
};

TEST(IfaddrsTest, GroupsEntriesByInterfaceInFirstSeenOrder) {
  IfaddrsBuilder b;
  const unsigned loFlags = IFF_UP | IFF_RUNNING | IFF_LOOPBACK;
  const unsigned ethFlags = IFF_UP | IFF_RUNNING | IFF_BROADCAST;
  b.link("lo", loFlags, {0, 0, 0, 0, 0, 0}, 100, 100);
  b.link("eth0", ethFlags, {0x52, 0x54, 0x00, 0x12, 0x34, 0x56}, 5000, 700);
  b.link("tun0", IFF_UP | IFF_POINTOPOINT, {}, 0, 0);
  b.link("wlan0", IFF_BROADCAST, {0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff}, 0, 0);
  // The addresses of lo and eth0 are interleaved and come after all the link entries, so grouping
  // has to go by name and not by neighbouring entries.
  b.inet("lo", loFlags, "127.0.0.1", "255.0.0.0");
  b.inet("eth0", ethFlags, "192.168.1.20", "255.255.255.0");
  // A mask that ends inside a byte: 240 has four one bits, giving a prefix length of 8 + 8 + 4 =
  // 20.
  b.inet("eth0", ethFlags, "10.0.0.5", "255.255.240.0");
  b.inet6("lo", loFlags, "::1", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff");
  b.inet6("eth0", ethFlags, "fe80::5054:ff:fe12:3456", "ffff:ffff:ffff:ffff::");
  b.inet6("tun0", IFF_UP | IFF_POINTOPOINT, "2001:db8::1", nullptr);
  b.bare("dummy0", 0);

  const auto interfaces = interfacesFromIfaddrs(b.list());
  ASSERT_EQ(interfaces.size(), 5u);
  EXPECT_EQ(interfaces[0].name, "lo");
  EXPECT_EQ(interfaces[1].name, "eth0");
  EXPECT_EQ(interfaces[2].name, "tun0");
  EXPECT_EQ(interfaces[3].name, "wlan0");
  EXPECT_EQ(interfaces[4].name, "dummy0");

  const NetworkInterface& lo = interfaces[0];
  EXPECT_TRUE(lo.up && lo.running && lo.loopback);
  EXPECT_EQ(lo.addresses,
            (std::vector<InterfaceAddress>{
                {AddressFamily::IPv4, "127.0.0.1", "255.0.0.0", 8},
                {AddressFamily::IPv6, "::1", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", 128}}));

  const NetworkInterface& eth = interfaces[1];
  EXPECT_TRUE(eth.up && eth.running);
  EXPECT_FALSE(eth.loopback);
  EXPECT_EQ(eth.mac, "52:54:00:12:34:56");
  // In the order of the fields: received bytes and packets, then sent bytes and packets, with the
  // packet counts that link fills in.
  EXPECT_EQ(eth.counters, (InterfaceCounters{5000, 1, 700, 2}));
  EXPECT_EQ(eth.addresses,
            (std::vector<InterfaceAddress>{
                {AddressFamily::IPv4, "192.168.1.20", "255.255.255.0", 24},
                {AddressFamily::IPv4, "10.0.0.5", "255.255.240.0", 20},
                {AddressFamily::IPv6, "fe80::5054:ff:fe12:3456", "ffff:ffff:ffff:ffff::", 64}}));

  const NetworkInterface& tun = interfaces[2];
  EXPECT_EQ(tun.mac, "");  // a tunnel has no hardware address
  EXPECT_EQ(tun.addresses,
            (std::vector<InterfaceAddress>{{AddressFamily::IPv6, "2001:db8::1", "", 0}}));

  // wlan0 was built without IFF_UP; being down must not keep its MAC from being read.
  EXPECT_FALSE(interfaces[3].up);
  EXPECT_EQ(interfaces[3].mac, "aa:bb:cc:dd:ee:ff");
  EXPECT_TRUE(interfaces[4].addresses.empty());
}

// A null list is valid input: the loop over the entries ends before its first step.
TEST(IfaddrsTest, EmptyListHasNoInterfaces) {
  EXPECT_TRUE(interfacesFromIfaddrs(nullptr).empty());
}

}  // namespace
}  // namespace platform
