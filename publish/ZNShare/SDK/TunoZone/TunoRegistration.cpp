/*
 * Turns the shipped property list into an app id through a chain in which the bundle, file and
 * dictionary lookups each hand on to the next, so a failure at a later stage comes out of the
 * earlier ones as nullopt. The id's format is not checked on the way: a caller has to ask
 * isWellFormed. The redirect host comes separately, from the host table.
 */
#include "publish/ZNShare/SDK/TunoZone/TunoRegistration.h"

#include <algorithm>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/net/HostRoles.h"

namespace tidora {

std::optional<TunoRegistration> TunoRegistration::fromPropertyList(
    const platform::Value& registrations) {
  const std::string* appId = registrations[kNetworkKey]["appId"].stringPtr();
  if (appId == nullptr) return std::nullopt;
  return TunoRegistration{*appId};
}

std::optional<TunoRegistration> TunoRegistration::fromFile(const std::filesystem::path& path) {
  const std::optional<platform::Value> plist = platform::readShippedPropertyList(path);
  if (!plist) return std::nullopt;
  return fromPropertyList(*plist);
}

std::optional<TunoRegistration> TunoRegistration::fromBundle() {
  return fromFile(platform::Bundle::main().path() / kFileName);
}

bool TunoRegistration::isWellFormed() const {
  // The length test also rejects an empty id, for which all_of alone would be true.
  return appId.size() == 9 &&
         std::all_of(appId.begin(), appId.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string TunoRegistration::bareHostName(std::string_view url) {
  if (const size_t scheme = url.find("://"); scheme != std::string_view::npos) {
    url.remove_prefix(scheme + 3);
  }
  url = url.substr(0, url.find_first_of("/?#"));
  if (const size_t at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
  return std::string(url);
}

std::string TunoRegistration::defaultRedirectURI() {
  const std::optional<std::string> portal = platform::HostRoles::shared().baseUrl(kPortalHostRole);
  return portal ? bareHostName(*portal) : std::string();
}

}  // namespace tidora
