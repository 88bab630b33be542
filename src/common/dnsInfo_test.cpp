// The cellular DNS text: which interfaces count as cellular, which services of the
// network-identification file give servers, and that servers found stay until clean().
#include "src/common/dnsInfo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/TestSupport.h"
#include "platform/system/DeviceProfile.h"
#include "platform/system/FakeSystemSource.h"
#include "platform/system/System.h"

namespace tidora {
namespace {

using platform::Value;

Value service(const char* address, Value servers) {
  Value::Dictionary entry{
      {"IPv4", Value::Dictionary{{"Addresses", Value::Array{address, "10.9.9.9"}}}}};
  if (!servers.isNull()) entry["DNS"] = Value::Dictionary{{"ServerAddresses", servers}};
  return entry;
}

// Wraps the signatures in a property list and serializes it as XML, so the tests go through the
// real parser. A failed serialization gives an empty string, which the tests that expect servers
// would notice.
std::string identification(Value::Array signatures) {
  const auto bytes = platform::serializePropertyList(
      Value::Dictionary{{"Signatures", std::move(signatures)}}, platform::PlistFormat::Xml);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// A file as the system keeps it: the cellular network of 10.64.1.7 and a Wi-Fi network whose
// service happens to have the same address.
std::string sampleFile() {
  return identification({
      Value::Dictionary{{"Identifier", "IPv4.Router=10.0.0.1;Wi-Fi"},
                        {"Services", Value::Array{service("10.64.1.7", Value::Array{"9.9.9.9"})}}},
      Value::Dictionary{
          {"Identifier", "Cellular.46001"},
          {"Services",
           Value::Array{service("10.64.1.7", Value::Array{"8.8.8.8", "114.114.114.114"}),
                        service("10.64.2.2", Value::Array{"1.1.1.1"}),
                        service("10.64.1.7", Value()), Value("not a service")}}},
      Value("not a signature"),
  });
}

std::vector<std::string> parse(const std::string& file, const char* address) {
  return parseCellularDnsServers(
      std::span(reinterpret_cast<const uint8_t*>(file.data()), file.size()), address);
}

TEST(CellularDns, OnlyCellularServicesOfTheAddressGiveServers) {
  const std::string file = sampleFile();
  struct Case {
    const char* address;
    std::vector<std::string> servers;
  };
  const Case cases[] = {
      {"10.64.1.7", {"8.8.8.8", "114.114.114.114"}},
      {"10.64.2.2", {"1.1.1.1"}},
      // Only a service's first address counts.
      {"10.9.9.9", {}},
      {"192.168.1.4", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(parse(file, c.address), c.servers);
  }
  // Two ways to get nothing: bytes that do not parse end the function at once, while an empty
  // signature list is valid and merely leaves the loop without work.
  EXPECT_TRUE(parse("not a property list", "10.64.1.7").empty());
  EXPECT_TRUE(parse(identification({}), "10.64.1.7").empty());
}

TEST(CellularDns, InterfaceNames) {
  for (const char* name : {"pdp_ip0", "pdp_ip3", "wwan0", "wwp0s20f0u6"}) {
    // The expected answer is worked out from the name: true for the first three, false for
    // "wwp0s20f0u6", which parts from "wwan" at its third letter.
    EXPECT_EQ(isCellularInterfaceName(name), std::string_view(name) != "wwp0s20f0u6") << name;
  }
  // "pdp" and the empty name are shorter than either prefix, and starts_with() is false for them.
  for (const char* name : {"eth0", "wlan0", "en0", "lo", "pdp", ""}) {
    EXPECT_FALSE(isCellularInterfaceName(name)) << name;
  }
}

// Puts a fake interface list and a temporary identification file in place of the machine's own.
// dnsInfo has one instance per process, so servers are cleared both before and after each test,
// and the device profile is put back; otherwise one test would see what another left behind.
class DnsInfoTest : public ::testing::Test {
 protected:
  DnsInfoTest() {
    dnsInfo::clean();
    // Starts from the saved profile so that only the file path differs from it.
    platform::DeviceProfile profile = saved_;
    profile.networkIdentificationFile = dir_.write("identification.plist", sampleFile()).string();
    platform::DeviceProfile::setCurrent(profile);
  }
  ~DnsInfoTest() override {
    dnsInfo::clean();
    platform::DeviceProfile::setCurrent(saved_);
  }

  // Sets up one interface with an IPv6 address ahead of the IPv4 one, so getCurrentDNS() has to
  // pass over the first to reach the second. `v4` keeps its default family, which the tests count
  // on being IPv4.
  void setInterface(const char* name, const char* ipv4, bool loopback = false) {
    platform::NetworkInterface interface;
    interface.name = name;
    interface.up = true;
    interface.loopback = loopback;
    platform::InterfaceAddress v6;
    v6.family = platform::AddressFamily::IPv6;
    v6.address = "fe80::1";
    platform::InterfaceAddress v4;
    v4.address = ipv4;
    interface.addresses = {v6, v4};
    fake_->setNetworkInterfaces({interface});
  }

  const platform::DeviceProfile saved_ = platform::DeviceProfile::current();
  platform::testing::ScopedTempDir dir_;
  // Must be declared before source_, whose initializer uses it; members are initialized in the
  // order of their declaration.
  std::shared_ptr<platform::FakeSystemSource> fake_ =
      std::make_shared<platform::FakeSystemSource>();
  platform::ScopedSystemSource source_{fake_};
};

TEST_F(DnsInfoTest, NoneWithoutACellularInterfaceOrWithoutTheFile) {
  fake_->setNetworkInterfaces({});
  EXPECT_EQ(dnsInfo::upload(), "none");
  EXPECT_FALSE(dnsInfo::checkDNSWithNetworkstatus());

  // The address matches, but the interface is no cellular one.
  setInterface("eth0", "10.64.1.7");
  EXPECT_EQ(dnsInfo::upload(), "none");
  setInterface("pdp_ip0", "10.64.1.7", /*loopback=*/true);
  EXPECT_EQ(dnsInfo::upload(), "none");

  // A cellular interface, but the machine keeps no network-identification file.
  setInterface("pdp_ip0", "10.64.1.7");
  platform::DeviceProfile profile = platform::DeviceProfile::current();
  // The empty path ends getIfDNS() at its first check, while the missing file gets as far as a
  // read() that fails.
  for (const std::string& file : {std::string(), (dir_ / "missing.plist").string()}) {
    profile.networkIdentificationFile = file;
    platform::DeviceProfile::setCurrent(profile);
    // True although no server can be found, since the interface does have an IPv4 address.
    EXPECT_TRUE(dnsInfo::checkDNSWithNetworkstatus());
    EXPECT_EQ(dnsInfo::upload(), "none");
  }
}

TEST_F(DnsInfoTest, ServersFoundStayUntilClean) {
  setInterface("pdp_ip0", "10.64.1.7");
  EXPECT_EQ(dnsInfo::upload(), "_114.114.114.114_8.8.8.8");

  // Another connection adds its servers to those found before.
  setInterface("wwan0", "10.64.2.2");
  EXPECT_EQ(dnsInfo::upload(), "_1.1.1.1_114.114.114.114_8.8.8.8");
  fake_->setNetworkInterfaces({});
  // No interface is left to look up, so this text comes wholly from the servers remembered
  // earlier.
  EXPECT_EQ(dnsInfo::upload(), "_1.1.1.1_114.114.114.114_8.8.8.8");
  EXPECT_EQ(dnsInfo::upload(), "_1.1.1.1_114.114.114.114_8.8.8.8") << "no server twice";

  dnsInfo::clean();
  // The interface list is still empty here, so nothing fills the dictionary again after clean().
  EXPECT_EQ(dnsInfo::upload(), "none");
}

}  // namespace
}  // namespace tidora
