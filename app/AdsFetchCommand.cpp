// `tidora ads fetch URL [--overlay URL]`: fetches an ad response as a slot does, through the
// ads library's fetcher, and prints each steering header applied as what the slot was told,
// then the overlay and the ad, or the error's code and text. The publisher's log lines of the
// fetch are printed where they come.

#include <fmt/core.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/AdsCommandSupport.h"
#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SecretMask.h"
#include "platform/net/Url.h"
#include "sdk/ads/VZAAdFetcher.h"
#include "sdk/ads/VZAClickTracker.h"
#include "sdk/ads/VZAMacros.h"
#include "sdk/ads/VZARequest.h"

namespace tidora::app {

namespace ads {
namespace {

// Prints the publisher's log lines of the fetch.
class AdsFetchLog final : public VZALogChecker {
 public:
  void message(const std::string& message) override {
    platform::print("Publisher log: {}\n", message);
  }
};

// A body as a page of text: "(no text)" for none, and a line end after it.
void printBody(std::string_view title, const std::string& body, const platform::Url& url) {
  platform::print("{} from {}:\n{}\n", title, platform::maskSecrets(url.absoluteString()),
                  body.empty() ? "(no text)" : body);
}

// Pings `urls` as a slot does once its ad shows, all at once, and prints each ping's end in the
// order of the URLs. A failed ping is only told: the ad was had, and the library never waits
// for its pings either.
void pingTrackingURLs(const std::vector<platform::Url>& urls) {
  std::vector<std::pair<std::shared_ptr<VZAClickTracker>, std::shared_ptr<ClickPingEnd>>> pings;
  for (const platform::Url& url : urls) {
    auto end = std::make_shared<ClickPingEnd>();
    const std::shared_ptr<VZAClickTracker> tracker = VZAClickTracker::create();
    tracker->setDelegate(end);
    tracker->trackURL(url);
    pings.emplace_back(tracker, end);
  }
  runUntil(
      [&pings] {
        return std::all_of(pings.begin(), pings.end(),
                           [](const auto& ping) { return ping.first->hasTracked(); });
      },
      kClickPingLimitSeconds);
  for (size_t i = 0; i < pings.size(); ++i) {
    const ClickPingEnd& end = *pings[i].second;
    if (end.reached) {
      platform::print("Tracking ping reached: {}\n", *end.reached);
    } else {
      platform::print(
          "Tracking ping to {} failed: {}\n", platform::maskSecrets(urls[i].absoluteString()),
          end.failure.value_or(fmt::format("no end within {:g} s", kClickPingLimitSeconds)));
    }
  }
}

}  // namespace
}  // namespace ads

int runAdsFetch(const std::string& url, const std::optional<std::string>& overlayUrl) {
  using namespace ads;
  const std::optional<platform::Url> adURL = platform::Url::parse(url);
  const std::optional<platform::Url> overlayURL =
      overlayUrl ? platform::Url::parse(*overlayUrl) : std::nullopt;
  if (!adURL || (overlayUrl && !overlayURL)) {
    platform::print(stderr, "tidora: {} is not a URL\n",
                    platform::maskSecrets(adURL ? *overlayUrl : url));
    return kExitUsage;
  }
  // The request the errors carry, as a slot's would; made before the log is watched, so that
  // only the fetch's own lines show.
  const auto request = std::dynamic_pointer_cast<VZARequestPrivate>(VZARequest::request());
  const auto log = std::make_shared<AdsFetchLog>();
  VZAMacros::setLogChecker(log);
  const auto slot = std::make_shared<AdsFetchSlot>();
  const std::shared_ptr<VZAAdFetcher> fetcher = VZAAdFetcher::create(slot);
  fetcher->fetchFrom(*adURL, overlayURL, request);
  const bool ended = runUntil([&slot] { return slot->ended(); }, kAdFetchLimitSeconds);
  slot->loadFailure = fetcher->lastLoadFailure();
  fetcher->reset();
  VZAMacros::setLogChecker({});
  // An overlay still on its way was cut short by the reset; its thread ends before the program.
  platform::RunLoop& loop = platform::RunLoop::main();
  runUntil([&loop] { return loop.backgroundWorkInFlight() == 0; }, kCutShortLimitSeconds);
  if (!ended) {
    platform::print(stderr, "tidora: no ad and no error came within {:g} s\n",
                    kAdFetchLimitSeconds);
    return kExitFailed;
  }
  if (slot->error) {
    platform::print("Error {}: {}\n", slot->error->code, slot->error->localizedDescription());
    if (auto status = slot->error->userInfo[VZARequestError::kHttpStatusKey].asString()) {
      platform::print("{}\n", *status);
    }
    platform::print(stderr, "tidora: the ad fetch ended in {}\n",
                    platform::maskSecrets(slot->errorInPlainWords(url)));
    return kExitFailed;
  }
  if (slot->overlay && slot->overlayURL) {
    printBody("Activation overlay", *slot->overlay, *slot->overlayURL);
  }
  printBody("Ad", *slot->ad, *slot->adURL);
  pingTrackingURLs(slot->trackingURLs);
  return kExitDone;
}

}  // namespace tidora::app
