/*
 * Shares to the Natter timeline by passing its own scene, fallback link and log text to
 * ZNShareNatterOperation::sendToNatter, which does all the work and calls back.
 */
#include "publish/ZNShare/ZNShareNatterFriendOperation.h"

#include "platform/net/HostRoles.h"
#include "publish/ZNShare/ZNShareNatterOperation.h"

namespace tidora {

std::shared_ptr<ZNShareNatterFriendOperation> ZNShareNatterFriendOperation::create() {
  return std::shared_ptr<ZNShareNatterFriendOperation>(new ZNShareNatterFriendOperation());
}

std::string ZNShareNatterFriendOperation::makerSiteURL() {
  return platform::HostRoles::shared().baseUrl(kMakerSiteHostRole).value_or(std::string());
}

void ZNShareNatterFriendOperation::shareWithData(
    const ZNShareData& data, const std::shared_ptr<platform::ui::ViewController>& /*controller*/,
    ZNShareOperationCallback callback, std::shared_ptr<void> tag) {
  // The site is looked up on each share, even if the payload has its own url; sendToNatter decides
  // whether it is used.
  ZNShareNatterOperation::sendToNatter(data, kScene, makerSiteURL(), kNotInstalledLog, callback,
                                       tag);
}

}  // namespace tidora
