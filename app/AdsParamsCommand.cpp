// `tidora ads params [--slot ID]`: the parameter dictionary a default request hands the ad
// server's core script (with the keys a plain banner of ad unit ID adds), as JSON, once the network
// watch had its first report (so "net" shows as it would on a later request of a running app). The
// shared statistics are saved as the app saves them; their session id and sequence number start
// anew with each run, as with each process of the app.

#include <fmt/core.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/AdSampleScreen.h"
#include "app/AdsCommandSupport.h"
#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/RunLoop.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Window.h"
#include "sdk/ads/VZABannerView.h"
#include "sdk/ads/VZANetworkChecker.h"
#include "sdk/ads/VZAObjectPrivate.h"
#include "sdk/ads/VZARequest.h"
#include "sdk/ads/VZASharedStatistics.h"

namespace tidora::app {

int runAdsParams(const std::optional<std::string>& slot) {
  using namespace ads;
  VZANetworkChecker& checker = VZANetworkChecker::sharedChecker();
  platform::RunLoop::main().runUntil([&checker] { return checker.changeCount() > 0; }, 1.0);
  const std::shared_ptr<VZARequest> request = VZARequest::request();
  platform::Value::Dictionary parameters = request->parameters();
  if (slot) {
    // The banner is placed as the app places it, for its frame and position keys; it loads
    // nothing, so the slot holds no request and answers its own keys alone.
    const double height = platform::DeviceProfile::current().screenHeight;
    auto window = std::make_shared<platform::ui::Window>(Rect::make(0, 0, 320, height));
    const auto screen = AdSampleScreen::showIn(*window);
    const std::shared_ptr<VZABannerView> banner = placeSampleBanner(*screen);
    banner->setAdUnitID(*slot);
    if (const std::shared_ptr<VZAObjectPrivate> objectPrivate = banner->objectPrivate()) {
      for (auto& [key, value] :
           objectPrivate->requestParameters().value_or(platform::Value::Dictionary{})) {
        parameters[key] = std::move(value);
      }
    }
    banner->removeFromSuperview();
  }
  platform::print("{}\n", platform::toJson(platform::Value(std::move(parameters)), true));
  VZASharedStatistics::sharedInstance().synchronize();
  return kExitDone;
}

}  // namespace tidora::app
