/*
 * Turns a property list into an app key and secret, and URLs into bare addresses. The three
 * readers form a chain: fromBundle picks the path, fromFile reads it and fromPropertyList takes
 * the entry out, with nullopt passed back from whichever step fails. No result is kept between
 * calls, and the form of the key and secret is tested only when a caller asks isWellFormed.
 */
#include "publish/ZNShare/SDK/PennonMicroblog/PenRegistration.h"

#include <algorithm>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/net/HostRoles.h"

namespace tidora {

std::optional<PenRegistration> PenRegistration::fromPropertyList(
    const platform::Value& registrations) {
  const platform::Value& entry = registrations[kNetworkKey];
  const std::string* appKey = entry["appKey"].stringPtr();
  const std::string* appSecret = entry["appSecret"].stringPtr();
  // Tested before the dereferences below. An empty string still passes, so a registration can
  // exist and yet fail isWellFormed.
  if (appKey == nullptr || appSecret == nullptr) return std::nullopt;
  return PenRegistration{*appKey, *appSecret};
}

std::optional<PenRegistration> PenRegistration::fromFile(const std::filesystem::path& path) {
  const std::optional<platform::Value> plist = platform::readShippedPropertyList(path);
  if (!plist) return std::nullopt;
  return fromPropertyList(*plist);
}

std::optional<PenRegistration> PenRegistration::fromBundle() {
  return fromFile(platform::Bundle::main().path() / kFileName);
}

bool PenRegistration::isWellFormed() const {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const auto lowerHex = [&](char c) { return digit(c) || (c >= 'a' && c <= 'f'); };
  return appKey.size() == 9 && std::all_of(appKey.begin(), appKey.end(), digit) &&
         appSecret.size() == 32 && std::all_of(appSecret.begin(), appSecret.end(), lowerHex);
}

std::string PenRegistration::bareAddress(std::string_view url) {
  std::string scheme;
  if (const size_t end = url.find("://"); end != std::string_view::npos) {
    scheme = std::string(url.substr(0, end + 3));
    url.remove_prefix(end + 3);
  }
  url = url.substr(0, url.find_first_of("/?#"));
  if (const size_t at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
  return scheme + std::string(url);
}

std::string PenRegistration::makerSiteAddress() {
  const std::optional<std::string> site = platform::HostRoles::shared().baseUrl(kMakerSiteHostRole);
  return site ? bareAddress(*site) : std::string();
}

}  // namespace tidora
