// `tidora ads [--screenshot FILE] [--tap] [--close]`: the ad glue against the configured hosts
// (the maker's peer, locally). It fetches the remote switches when none are kept and the ad
// configuration, shows a sample main screen whose strip loads its ad as the app's screens do,
// prints the decision (shown or why not, the kind, the own ad's id and promoted app, the close
// list, whether that app is installed) and draws the strip slid in. --tap taps the ad's link as
// a person would (the click is recorded and the address opened), --close its close button.
// For a banner (kind 2) it also prints each state its slot is found in, the ad URL, each
// impression ping with how it ended, and the banner delegate's answer.

#include <fmt/core.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/AdSampleScreen.h"
#include "app/AdsCommandSupport.h"
#include "app/AppServices.h"
#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "app/Preflight.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SecretMask.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"
#include "publish/QVStat/QVStat.h"
#include "sdk/ads/VZAObjectPrivate.h"
#include "sdk/ads/VZAWebView.h"
#include "src/common/BaseADViewController.h"
#include "src/common/KAdMgrHelper.h"
#include "src/common/RemoteSwitchConfig.h"
#include "src/common/kADView.h"
#include "tools/peers/PeerTestAdapters.h"

namespace tidora::app {

namespace ads {
namespace {

std::string kindName(int64_t kind) {
  if (kind == kAdKindOwnPage) return "1 (the maker's own ad page)";
  if (kind == kAdKindBanner) return "2 (a banner of the ads SDK)";
  return fmt::format("{} (no such kind: no ad)", kind);
}

std::string closeListText() {
  std::string text;
  for (const auto& [adId, closed] : KAdMgrHelper::Instance().closeList()) {
    if (!closed.asBool().value_or(false)) continue;
    text += (text.empty() ? "" : ", ") + adId;
  }
  return text.empty() ? "empty" : text;
}

// Fetches the ad configuration; the reason when none could be applied.
std::optional<std::string> fetchAdConfiguration() {
  std::optional<std::string> outcome;
  KAdMgrHelper::Instance().HttpRequestSrvADConfig(
      [&outcome](bool applied, const std::string& reason) { outcome = applied ? "" : reason; });
  if (!runUntil([&outcome] { return outcome.has_value(); }, kFetchLimitSeconds)) {
    return "no answer within " + fmt::format("{:g} s", kFetchLimitSeconds);
  }
  if (outcome->empty()) return std::nullopt;
  return outcome;
}

// Whether the switches were read at all: none are held when the maker's service gave no answer
// (or none that could be read) and none were stored before. The app then hides the module as if
// it were off, but the command cannot say it is.
bool switchesKnown() {
  return !RemoteSwitchConfigManager::sharedSingleton().config().isEmpty();
}

// The storage-clean switch as read: "on", "off", or "unknown" when no switches were read.
std::string storageCleanSwitchText() {
  if (!switchesKnown()) return "unknown";
  return RemoteSwitchConfigManager::sharedSingleton().config().isShowClearModule() ? "on" : "off";
}

// Why the strip stayed hidden.
std::string hiddenReason(const AdSampleScreen& screen) {
  KAdMgrHelper& ads = KAdMgrHelper::Instance();
  if (!switchesKnown()) {
    return "the storage-clean module's switch (\"i.s.c\") is unknown: the maker's service gave "
           "no switches";
  }
  if (!RemoteSwitchConfigManager::sharedSingleton().config().isShowClearModule()) {
    return "the storage-clean module is switched off (\"i.s.c\")";
  }
  if (!ads.bDisplayADView()) return "the configuration shows no ads (\"e\" is false)";
  if (!screen.adView()) return "the configuration names no ad kind (\"t\")";
  const kADView& strip = *screen.adView();
  // The banner's error in the command's words; the delegate's line keeps the library's text.
  if (strip.bannerError()) return "no banner came: " + adErrorInPlainWords(*strip.bannerError());
  if (!strip.failure().empty()) return strip.failure();
  return fmt::format("no ad came within {:g} s", kAdLimitSeconds);
}

void printDecision(const AdSampleScreen& screen) {
  KAdMgrHelper& ads = KAdMgrHelper::Instance();
  platform::print("Ads shown by the configuration: {}\n", ads.bDisplayADView() ? "yes" : "no");
  platform::print("Kind: {}\n", kindName(ads.iTagKAD()));
  const auto& strip = screen.adView();
  const std::string adId = strip && !strip->adId().empty() ? strip->adId() : "none";
  const std::string scheme = strip && !strip->urlScheme().empty() ? strip->urlScheme() : "none";
  platform::print("Own ad id: {}\n", adId);
  platform::print("Promoted app: {}{}\n", scheme,
                  scheme == "none"                                           ? ""
                  : KAdMgrHelper::smadShouldShowAdViewBySchemeURLStr(scheme) ? " (not installed)"
                                                                             : " (installed)");
  platform::print("Close list: {}\n", closeListText());
  if (screen.shown()) {
    platform::print("Decision: show the strip\n");
  } else {
    platform::print("Decision: no strip: {}\n", hiddenReason(screen));
  }
}

// Taps the middle of the own ad page and waits for the address it opens.
int tapAd(platform::ui::Window& window, kADView& strip) {
  const auto opener = strip.clickTarget();
  if (!opener) {
    platform::print(stderr, "tidora: the banner has no link to tap here\n");
    return kExitFailed;
  }
  auto& application = platform::ui::Application::shared();
  const size_t openedBefore = application.openedURLs().size();
  const Rect target = opener->convertRect(opener->bounds(), nullptr);
  window.tap({target.midX(), target.origin.y + target.size.height / 2});
  if (!runUntil([&] { return application.openedURLs().size() > openedBefore; }, kTapLimitSeconds)) {
    platform::print(stderr, "tidora: the tap opened nothing within {:g} s\n", kTapLimitSeconds);
    return kExitFailed;
  }
  if (auto stat = QVStat::sharedInstance()) {
    for (const QVStatRecord& record : stat->records()) {
      const auto adId = record.values.find("adid");
      if (adId == record.values.end()) continue;
      platform::print("Click recorded: ad {}\n", adId->second.asString().value_or("?"));
    }
  }
  platform::print("Opened: {}\n", platform::maskSecrets(application.openedURLs().back()));
  return kExitDone;
}

int closeAd(AdSampleScreen& screen) {
  const std::shared_ptr<kADView> strip = screen.adView();
  strip->closeButton()->sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
  runUntil([&screen] { return !screen.adView(); }, BaseADViewController::kSlideDuration + 1);
  KAdMgrHelper::Instance().waitForCloseListWrites();
  platform::print("Closed{}; close list: {}\n",
                  strip->adId().empty() ? std::string() : " ad " + strip->adId(), closeListText());
  return kExitDone;
}

// ---- What a tap on a banner opens ----

}  // namespace
}  // namespace ads

int runAds(const std::string& screenshotPath, bool tap, bool close) {
  using namespace ads;
  // What a tap opens is drawn beside the strip's picture, as "<stem>-<step>.png".
  const std::string stepPrefix = std::filesystem::path(screenshotPath).stem().string() + "-";
  const auto besideIt = [&](std::string_view name) {
    return tap && name.starts_with(stepPrefix) && name.ends_with(".png");
  };
  if (!outputFileUsable(screenshotPath, besideIt)) return kExitFailed;
  // A mediated answer may name the adapters that take their ads from the ads peer.
  registerPeerTestAdapters();
  startAppServices();

  RemoteSwitchConfigManager& switches = RemoteSwitchConfigManager::sharedSingleton();
  switches.checkUpdateRemoteSwitchConfig(true);
  runUntil([&switches] { return !switches.isCheckUpdateIng(); }, kFetchLimitSeconds);
  platform::print("Storage-clean module (\"i.s.c\"): {}\n", storageCleanSwitchText());

  if (auto problem = fetchAdConfiguration()) {
    platform::print(stderr, "tidora: the ad configuration could not be had: {}\n",
                    platform::maskSecrets(*problem));
    finishAppServices();
    return kExitFailed;
  }

  const double height = platform::DeviceProfile::current().screenHeight;
  auto window = std::make_shared<platform::ui::Window>(Rect::make(0, 0, 320, height));
  const auto screen = AdSampleScreen::showIn(*window);
  const std::shared_ptr<kADView> strip = screen->adView();
  // A banner's slot is followed as it loads; an own ad page has none.
  std::optional<SlotWatch> watch;
  if (strip && strip->bannerView()) watch.emplace(strip->bannerView());
  const auto look = [&watch] {
    if (watch) watch->look();
  };
  if (strip) {
    runUntil([&] { return look(), strip->isSettled(); }, kAdLimitSeconds);
  }
  if (watch) {
    runUntil([&] { return look(), watch->pingsEnded() && watch->mediatedViewLoaded(); },
             kTapLimitSeconds);
    if (const std::shared_ptr<VZAObjectPrivate> slot = strip->bannerView()->objectPrivate()) {
      printMediatedNetworks(*slot, watch->takeMediationPingUrls());
    }
    platform::print("Delegate: {}\n", !strip->isSettled() ? std::string("no answer")
                                      : strip->failure().empty()
                                          ? std::string("adViewDidReceiveAd")
                                          : "adView error: " + strip->failure());
  }
  printDecision(*screen);

  int result = kExitDone;
  if (screen->shown()) platform::RunLoop::main().runFor(BaseADViewController::kSlideDuration);
  if (!screenshotPath.empty() && !drawWindow(*window, screenshotPath)) result = kExitFailed;
  if ((tap || close) && !screen->shown()) {
    platform::print(stderr, "tidora: no ad strip is shown to {}\n", tap ? "tap" : "close");
    result = kExitFailed;
  } else {
    if (tap && result == kExitDone) {
      const std::shared_ptr<VZAObjectPrivate> slot =
          strip->bannerView() ? strip->bannerView()->objectPrivate() : nullptr;
      if (slot && watch) {
        // Each drawing of what the tap opened goes next to the strip's: FILE's stem and the step.
        const DrawStep draw = [&](std::string_view step, platform::ui::View& view) {
          if (screenshotPath.empty()) return true;
          const std::filesystem::path file(screenshotPath);
          const std::string name = file.stem().string() + "-" + std::string(step) + ".png";
          return drawWindow(view, (file.parent_path() / name).string());
        };
        // The strip's tap lands where a finger on the strip would: in its banner's page.
        result = tapBanner(*window, *screen, *slot,
                           std::dynamic_pointer_cast<VZAWebView>(strip->clickTarget()), *watch,
                           draw, false);
      } else {
        result = tapAd(*window, *screen->adView());
      }
    }
    if (close && result == kExitDone) result = closeAd(*screen);
  }
  KAdMgrHelper::Instance().waitForCloseListWrites();
  finishAppServices();
  return result;
}

}  // namespace tidora::app
