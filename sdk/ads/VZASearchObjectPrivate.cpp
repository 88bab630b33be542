/*
 * Builds a search banner's slot and gives it the address of the search core script.
 */
#include "sdk/ads/VZASearchObjectPrivate.h"

#include "platform/net/HostRoles.h"

namespace tidora {

std::shared_ptr<VZASearchObjectPrivate> VZASearchObjectPrivate::createWithView(
    const std::shared_ptr<VZABannerView>& view) {
  // The constructor is protected, out of make_shared's reach, hence the plain new.
  std::shared_ptr<VZASearchObjectPrivate> slot(new VZASearchObjectPrivate());
  slot->initWithView(view);
  return slot;
}

std::string VZASearchObjectPrivate::jsBuildAdURL() {
  return platform::HostRoles::shared().url("adsstatic", kSearchScriptPath).value_or(std::string());
}

}  // namespace tidora
