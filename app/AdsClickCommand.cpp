// `tidora ads click URL`: a click on the app's banner slot at URL, as the slot's click command
// makes it: the URL the click rule answers (the ad server's click URLs with an "ai" get the click
// signal), pinged as the library pings it, then where the ping got or why it failed.

#include <fmt/core.h>

#include <memory>
#include <optional>
#include <string>

#include "app/AdsCommandSupport.h"
#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/SecretMask.h"
#include "platform/net/Url.h"
#include "sdk/ads/SignalLibrary.h"
#include "sdk/ads/VZAClickTracker.h"
#include "sdk/ads/VZARequest.h"
#include "sdk/ads/VZASlotStatistics.h"
#include "src/common/kADView.h"

namespace tidora::app {

int runAdsClick(const std::string& text) {
  using namespace ads;
  const std::optional<platform::Url> clicked = platform::Url::parse(text);
  if (!clicked) {
    platform::print(stderr, "tidora: {} is not a URL\n", platform::maskSecrets(text));
    return kExitUsage;
  }
  SignalLibraryStart(VZARequest::sdkVersion());
  VZASlotStatistics statistics;
  statistics.setIdentifier(kADView::kBannerAdUnitID);
  const platform::Url pinged = statistics.updateStatsAndReturnSpamClickURL(*clicked);
  platform::print("Click URL: {}\n", platform::maskSecrets(pinged.absoluteString()));

  const auto end = std::make_shared<ClickPingEnd>();
  const std::shared_ptr<VZAClickTracker> tracker = VZAClickTracker::create();
  tracker->setDelegate(end);
  tracker->trackURL(pinged);
  runUntil([&tracker] { return tracker->hasTracked(); }, kClickPingLimitSeconds);
  if (end->reached) {
    platform::print("Ping reached: {}\n", *end->reached);
    return kExitDone;
  }
  platform::print(
      stderr, "tidora: the ping failed: {}\n",
      end->failure.value_or(fmt::format("no end within {:g} s", kClickPingLimitSeconds)));
  return kExitFailed;
}

}  // namespace tidora::app
