// The DNS servers of the device's cellular data connection, as one short text for a report
// ("_<server>_<server>", or "none"). The servers found are remembered for the process and add
// up over calls until clean().
//
// Linux has no cellular stack of its own: cellular interfaces are those a modem driver names
// "pdp_ip…" or "wwan…", and the file in which the system keeps each network's services is the
// one the device profile names (networkIdentificationFile). Without both the answer is "none".
#pragma once

#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/StoredFile.h"
#include "platform/foundation/Value.h"

namespace tidora {

// Whether `name` is the name of a cellular data interface: "pdp_ip…" or "wwan…".
bool isCellularInterfaceName(std::string_view name);

// The DNS servers that the network-identification property list in `bytes` gives the cellular
// services whose first IPv4 address is `address`: the "ServerAddresses" of the "DNS" of each
// service of each signature whose "Identifier" contains "Cellular", in file order. Entries of
// the wrong type are skipped; unreadable bytes give none. Pure; any thread.
std::vector<std::string> parseCellularDnsServers(std::span<const uint8_t> bytes,
                                                 std::string_view address);

class dnsInfo {
 public:
  // How the network-identification file is read: the device's, never written by the app, so one
  // that does not parse gives no servers and is left as it is.
  static constexpr platform::StoredFileRules kIdentificationFileRules = {
      "network identification", 4 << 20, platform::LinkAtPath::kFollow};

  dnsInfo(const dnsInfo&) = delete;
  dnsInfo& operator=(const dnsInfo&) = delete;

  // checkDNSWithNetworkstatus(), then the servers known so far as "_<server>" each, in the
  // order of their text; "none" when none is known. Any thread.
  static std::string upload();
  // Makes the process's instance when needed and answers its getCurrentDNS(). Any thread.
  static bool checkDNSWithNetworkstatus();
  // Forgets the servers found so far. Any thread.
  static void clean();

  // Looks up the servers of every IPv4 address of every cellular interface other than loopback
  // (platform::System's interfaces); true when there was at least one such address, whether or
  // not it had servers.
  bool getCurrentDNS();
  // Adds the servers the network-identification file gives `address`; true when any was added.
  bool getIfDNS(std::string_view address);

  // The servers known so far, as a dictionary of server -> "1".
  platform::Value gDnsSettingInstanceLoad() const;
  // Removes every server known so far.
  void gDnsSettingSyncClean();

 private:
  dnsInfo() = default;
  // The process's instance, made on first use and kept until exit.
  static dnsInfo& instance();

  mutable std::mutex mutex_;
  platform::Value::Dictionary gDnsSetting_;
};

}  // namespace tidora
