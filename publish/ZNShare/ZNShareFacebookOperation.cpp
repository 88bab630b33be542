/*
 * Turns an app id into a store link, wraps that link as a parameter of the sharer address and
 * passes the result to openInBrowserAndReport.
 */
#include "publish/ZNShare/ZNShareFacebookOperation.h"

#include <fmt/core.h>

#include <utility>

#include "platform/net/HostRoles.h"
#include "publish/ZNCommon/Extensions/NSString+ZNExtension.h"
#include "publish/ZNShare/ZNShareBrowserOpen.h"

namespace tidora {

std::shared_ptr<ZNShareFacebookOperation> ZNShareFacebookOperation::create() {
  // Uses new because make_shared cannot reach the protected constructor. Shared ownership is
  // required: shareWithData passes weak_from_this() as the report's owner.
  return std::shared_ptr<ZNShareFacebookOperation>(new ZNShareFacebookOperation());
}

std::optional<std::string> ZNShareFacebookOperation::appStoreURL(uint64_t appId) {
  // For id 42 the path is "/app/id42?ls=1&mt=8".
  return platform::HostRoles::shared().url(
      kAppStoreHostRole, fmt::format("/app/id{}?ls=1&mt=8", static_cast<int64_t>(appId)));
}

std::optional<std::string> ZNShareFacebookOperation::sharerURL(uint64_t appId) {
  const std::optional<std::string> link = appStoreURL(appId);
  // The missing address travels on as nullopt and ends as status 2.
  if (!link) return std::nullopt;
  return platform::HostRoles::shared().url(kSharerHostRole,
                                           std::string(kSharerPath) + "?u=" + urlEncode(*link));
}

void ZNShareFacebookOperation::shareWithData(
    const ZNShareData& data, const std::shared_ptr<platform::ui::ViewController>& /*controller*/,
    ZNShareOperationCallback callback, std::shared_ptr<void> tag) {
  openInBrowserAndReport(sharerURL(data.appId), weak_from_this(), std::move(callback),
                         std::move(tag));
}

}  // namespace tidora
