/*
 * Turns the system's interface list and its network-identification file into a set of DNS servers.
 * upload() drives the path: getCurrentDNS() picks the cellular IPv4 addresses, getIfDNS() reads
 * and parses the file once for each of them, and the servers land in gDnsSetting_, from which the
 * text is built. The dictionary is shared by all threads, so it is touched only under mutex_.
 */
#include "src/common/dnsInfo.h"

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/system/DeviceProfile.h"
#include "platform/system/System.h"

namespace tidora {

bool isCellularInterfaceName(std::string_view name) {
  return name.starts_with("pdp_ip") || name.starts_with("wwan");
}

std::vector<std::string> parseCellularDnsServers(std::span<const uint8_t> bytes,
                                                 std::string_view address) {
  std::vector<std::string> servers;
  const auto identification = platform::parsePropertyList(bytes);
  if (!identification) return servers;
  const auto* signatures = (*identification)["Signatures"].arrayPtr();
  if (signatures == nullptr) return servers;
  for (const platform::Value& signature : *signatures) {
    const auto identifier = signature["Identifier"].asString();
    if (!identifier || identifier->find("Cellular") == std::string::npos) continue;
    const auto* services = signature["Services"].arrayPtr();
    if (services == nullptr) continue;
    for (const platform::Value& service : *services) {
      const auto* addresses = service["IPv4"]["Addresses"].arrayPtr();
      if (addresses == nullptr || addresses->empty()) continue;
      // A first address that is not text gives an empty optional, which is unequal to any address,
      // so that service is skipped too.
      if ((*addresses)[0].asString() != address) continue;
      const auto* dns = service["DNS"]["ServerAddresses"].arrayPtr();
      if (dns == nullptr) continue;
      for (const platform::Value& server : *dns) {
        if (auto text = server.asString(); text && !text->empty()) servers.push_back(*text);
      }
    }
  }
  return servers;
}

dnsInfo& dnsInfo::instance() {
  // A local static is set up once even when several threads come first together. The object is
  // never deleted, so its mutex and dictionary stay usable while other statics are destroyed at
  // exit.
  static dnsInfo* info = new dnsInfo();
  return *info;
}

std::string dnsInfo::upload() {
  checkDNSWithNetworkstatus();
  const platform::Value servers = instance().gDnsSettingInstanceLoad();
  std::string text;
  for (const auto& [server, mark] : *servers.dictionaryPtr()) text += "_" + server;
  return text.empty() ? "none" : text;
}

bool dnsInfo::checkDNSWithNetworkstatus() {
  return instance().getCurrentDNS();
}

void dnsInfo::clean() {
  instance().gDnsSettingSyncClean();
}

bool dnsInfo::getCurrentDNS() {
  bool found = false;
  for (const platform::NetworkInterface& interface :
       platform::System::source()->networkInterfaces()) {
    if (interface.loopback || !isCellularInterfaceName(interface.name)) continue;
    for (const platform::InterfaceAddress& address : interface.addresses) {
      if (address.family != platform::AddressFamily::IPv4 || address.address.empty()) continue;
      // Set before the lookup and whatever that answers, because the result speaks of addresses,
      // not of servers.
      found = true;
      getIfDNS(address.address);
    }
  }
  return found;
}

bool dnsInfo::getIfDNS(std::string_view address) {
  const std::string file = platform::DeviceProfile::current().networkIdentificationFile;
  if (file.empty()) return false;
  const platform::StoredFile stored = platform::openStoredFile(file, kIdentificationFileRules);
  if (!stored.read()) return false;
  const std::vector<std::string> servers = parseCellularDnsServers(stored.bytes, address);
  // Taken only after the file is read and parsed, so slow file access does not hold up other
  // threads.
  std::lock_guard lock(mutex_);
  // The server is the key, so finding it again overwrites its entry rather than adding a second
  // one.
  for (const std::string& server : servers) gDnsSetting_[server] = std::string("1");
  return !servers.empty();
}

platform::Value dnsInfo::gDnsSettingInstanceLoad() const {
  std::lock_guard lock(mutex_);
  return platform::Value(gDnsSetting_);
}

void dnsInfo::gDnsSettingSyncClean() {
  std::lock_guard lock(mutex_);
  gDnsSetting_.clear();
}

}  // namespace tidora
