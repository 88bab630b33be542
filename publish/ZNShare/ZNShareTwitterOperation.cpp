/*
 * Turns a text into a web intent address and passes it on to be opened in the browser, along with
 * the caller's callback and tag. The address stays optional on the way, so an unknown host role
 * reaches the helper as nullopt.
 */
#include "publish/ZNShare/ZNShareTwitterOperation.h"

#include <utility>

#include "platform/net/HostRoles.h"
#include "publish/ZNCommon/Extensions/NSString+ZNExtension.h"
#include "publish/ZNShare/ZNShareBrowserOpen.h"

namespace tidora {

std::shared_ptr<ZNShareTwitterOperation> ZNShareTwitterOperation::create() {
  // make_shared could not reach the protected constructor, so new is called here inside the class.
  return std::shared_ptr<ZNShareTwitterOperation>(new ZNShareTwitterOperation());
}

std::optional<std::string> ZNShareTwitterOperation::intentURL(const std::string& text) {
  return platform::HostRoles::shared().url(kWebIntentHostRole,
                                           "/intent/tweet?text=" + urlEncode(text));
}

void ZNShareTwitterOperation::shareWithData(
    const ZNShareData& data, const std::shared_ptr<platform::ui::ViewController>& /*controller*/,
    ZNShareOperationCallback callback, std::shared_ptr<void> tag) {
  openInBrowserAndReport(intentURL(data.body), weak_from_this(), std::move(callback),
                         std::move(tag));
}

}  // namespace tidora
