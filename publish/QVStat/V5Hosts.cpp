/*
 * Finds the root URL of a host role and cuts the host name out of a URL by trimming a view of it
 * piece by piece.
 */
#include "publish/QVStat/V5Hosts.h"

#include "platform/net/HostRoles.h"

namespace tidora {

std::optional<std::string> v5RootUrl(std::string_view role) {
  const auto base = platform::HostRoles::shared().baseUrl(role);
  if (!base || base->empty()) return std::nullopt;
  return platform::HostRoles::shared().url(role, "/");
}

std::string v5HostName(std::string_view url) {
  if (const auto scheme = url.find("://"); scheme != std::string_view::npos) {
    url.remove_prefix(scheme + 3);
  }
  url = url.substr(0, url.find_first_of("/?#"));
  if (const auto at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
  if (url.starts_with('[')) {
    const auto close = url.find(']');
    return close == std::string_view::npos ? std::string() : std::string(url.substr(1, close - 1));
  }
  return std::string(url.substr(0, url.find(':')));
}

}  // namespace tidora
