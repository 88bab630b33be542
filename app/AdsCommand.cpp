// `tidora ads [--screenshot FILE] [--tap] [--close]`: the ad glue against the configured hosts
// (the maker's peer, locally). It fetches the remote switches when none are kept and the ad
// configuration, shows a sample main screen whose strip loads its ad as the app's screens do,
// prints the decision (shown or why not, the kind, the own ad's id and promoted app, the close
// list, whether that app is installed) and draws the strip slid in. --tap taps the ad's link as
// a person would (the click is recorded and the address opened), --close its close button.
// For a banner (kind 2) it also prints each state its slot is found in, the ad URL, each
// impression ping with how it ended, and the banner delegate's answer.
//
// `tidora ads show --slot ID [--reloads N] [--screenshot DIR]`: a plain banner of any ad unit on
// the sample screen, with the same lines, the clock moved to each of N reload ticks and each ad
// drawn.
//
// With --splash IMAGE the slot's interstitial is the app's splash over the sample screen's window
// instead: the window covered with the image, each step of the interstitial (or its time-out),
// and the window checked to be as it was. With --swipe the banner is a swipeable one whose
// overlay's link is tapped, with the swipe delegate's event and the overlay's frame printed.
//
// `tidora ads signal [--click KEY] [--decode]`: what the ads library's signals read on this
// machine, then the signal itself on a line of its own, and with --decode its fields as the ad
// server's peer reads them.
//
// `tidora ads params [--slot ID]`: the parameter dictionary a default request hands the ad
// server's core script (with the keys a plain banner of ad unit ID adds), as JSON, once the network watch had its first report (so "net" shows as it would on
// a later request of a running app). The shared statistics are saved, so a second run shows
// the next sequence number.
//
// `tidora ads fetch URL [--overlay URL]`: fetches an ad response as a slot does, through the
// ads library's fetcher, and prints each steering header applied as what the slot was told,
// then the overlay and the ad, or the error's code and text. The publisher's log lines of the
// fetch are printed where they come.
// `tidora ads click URL`: a click on the app's banner slot at URL, as the slot's click command
// makes it: the URL the click rule answers (the ad server's click URLs with an "ai" get the click
// signal), pinged as the library pings it, then where the ping got or why it failed.
//
// `tidora ads page URL [--tap X,Y]... [--zigzag [--copy|--report]] [--screenshot FILE]`: the
// ad at URL shown as a slot shows it: fetched through the fetcher, loaded with its final address
// into the library's web view over a sample window, with the rich-media interceptor on and the
// library's web-view delegate judging the page for a stand-in slot. It prints each navigation
// with its decision, each command with what it did, each reply into the page, where each ping
// ended, each "mraid.js" the interceptor answered, and whether the web view counts a tap as a
// person's; the zig-zag opens the creative-information dialog, which is answered as the user
// chooses.
//
// `tidora ads script --slot ID...`: the ad server's core script asked for each slot's ad URL
// through the library's core-script controller, as slots ask: stand-in slots carry a default
// request's parameters and their slot names. It prints each slot's answer (its request id and
// the answer's parameters), then the kit constants the script published and where they went
// (the rich-media interceptor's addresses and switch, the user defaults).
#include <fmt/core.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/AdSampleScreen.h"
#include "app/AppServices.h"
#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "app/PageTaps.h"
#include "app/PeerCommandSupport.h"
#include "app/ViewTaps.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HostRoles.h"
#include "platform/net/Url.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/MailComposeViewController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/SoundSink.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "publish/QVStat/QVStat.h"
#include "sdk/ads/SignalLibrary.h"
#include "sdk/ads/SignalReadings.h"
#include "sdk/ads/VZAActivationView.h"
#include "sdk/ads/VZAAdFetcher.h"
#include "sdk/ads/VZABadAdUtil.h"
#include "sdk/ads/VZABannerView.h"
#include "sdk/ads/VZABannerViewDelegate.h"
#include "sdk/ads/VZABannerWebViewDelegate.h"
#include "sdk/ads/VZABrowserController.h"
#include "sdk/ads/VZAClickTracker.h"
#include "sdk/ads/VZAClickTrackerCollection.h"
#include "sdk/ads/VZAInterstitial.h"
#include "sdk/ads/VZAInterstitialAppController.h"
#include "sdk/ads/VZAInterstitialDelegate.h"
#include "sdk/ads/VZAJavaScriptController.h"
#include "sdk/ads/VZAMConfig.h"
#include "sdk/ads/VZAMRAIDInterceptor.h"
#include "sdk/ads/VZAMToVZAGlue.h"
#include "sdk/ads/VZAMUtilities.h"
#include "sdk/ads/VZAMacros.h"
#include "sdk/ads/VZANetworkChecker.h"
#include "sdk/ads/VZANetworkUtilities.h"
#include "sdk/ads/VZANotification.h"
#include "sdk/ads/VZANotificationCenter.h"
#include "sdk/ads/VZAObjectPrivate.h"
#include "sdk/ads/VZAOpener.h"
#include "sdk/ads/VZARequest.h"
#include "sdk/ads/VZASearchBannerView.h"
#include "sdk/ads/VZASearchRequest.h"
#include "sdk/ads/VZASharedStatistics.h"
#include "sdk/ads/VZASlotStatistics.h"
#include "sdk/ads/VZASwipeableBannerViewDelegate.h"
#include "sdk/ads/VZATiming.h"
#include "sdk/ads/VZAViewController.h"
#include "sdk/ads/VZAWebAppViewController.h"
#include "sdk/ads/VZAWebView.h"
#include "sdk/ads/VZAWebViewDelegate.h"
#include "sdk/ads/ZODSwipeableBannerView.h"
#include "src/common/BaseADViewController.h"
#include "src/common/KAdMgrHelper.h"
#include "src/common/RemoteSwitchConfig.h"
#include "src/common/kADView.h"
#include "tools/peers/AdSignalDecoder.h"
#include "tools/peers/PeerTestAdapters.h"

namespace tidora::app {
namespace {

using platform::ui::Rect;

// How long each network step may take. An own ad page may take its 30 s to load.
constexpr double kFetchLimitSeconds = 20;
constexpr double kAdLimitSeconds = 40;
constexpr double kTapLimitSeconds = 5;
// The ad and its overlay each may take the transport's 60 s; they run side by side.
constexpr double kAdFetchLimitSeconds = 75;
// A transfer cut short ends within about a second.
constexpr double kCutShortLimitSeconds = 5;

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

bool runUntil(const std::function<bool()>& done, double seconds) {
  return platform::RunLoop::main().runUntil(done, seconds);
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
  if (!strip.failure().empty()) return strip.failure();
  return fmt::format("no ad came within {:g} s", kAdLimitSeconds);
}

std::string slotStateText(int state) {
  static constexpr const char* kNames[] = {
      "idle",        "failed before the fetch", "requesting", "ad URL received", "fetching",
      "ad loading",  "ad shown",                "failed",     "cancelled"};
  return fmt::format("{} ({})", state,
                     state >= 0 && state <= 8 ? kNames[state] : "no such state");
}

// The address of `text` without its query and fragment.
std::string_view withoutQuery(std::string_view text) {
  return text.substr(0, std::min(text.find('?'), text.find('#')));
}

// Whether `url` is one of the waterfall's own pings for `slot`'s configuration (its impression,
// click and no-fill templates, the networks' own impression ones, or the default ones), rather
// than a ping of the ad a network showed, which goes out while the slot mediates too. A template
// is matched by its address without the query, where the placeholders sit.
bool isWaterfallPing(const VZAObjectPrivate& slot, const platform::Url& url) {
  const std::shared_ptr<VZAMToVZAGlue>& glue = slot.adMediationGlue();
  const std::shared_ptr<VZAMConfig> config = glue ? glue->vzamConfig() : nullptr;
  if (!config) return false;
  std::vector<std::string> templates;
  for (const auto& text :
       {VZAMUtilities::defaultImpressionUrlTemplate(), VZAMUtilities::defaultClickUrlTemplate(),
        VZAMUtilities::defaultNoFillUrlTemplate()}) {
    if (text) templates.push_back(*text);
  }
  const auto add = [&templates](const std::optional<platform::Value::Array>& list) {
    if (!list) return;
    for (const platform::Value& entry : *list) {
      if (const std::string* text = entry.stringPtr()) templates.push_back(*text);
    }
  };
  add(config->impressionUrls());
  add(config->clickUrls());
  add(config->noFillUrls());
  for (const auto& network : config->adNetworkConfigs()) {
    if (network) add(network->impressionURLs());
  }
  const std::string pinged = url.absoluteString();
  for (const std::string& text : templates) {
    if (withoutQuery(text) == withoutQuery(pinged)) return true;
  }
  return false;
}

// Follows a banner's slot as the main loop runs and prints what it sees: each state it is found
// in, the ad URL once the ad shows, and each ping the library starts (the impressions, a click's)
// with how the ping ended. The slot tells nobody of its states, so the watch looks after every
// turn of the loop; the pings' collection tells of each ping as it starts and ends, since an
// ended ping leaves it, with its answer, before a look may come. One watch at a time.
class SlotWatch {
 public:
  explicit SlotWatch(std::shared_ptr<VZABannerView> banner)
      : SlotWatch(
            [banner = std::move(banner)] { return banner ? banner->objectPrivate() : nullptr; }) {}
  // A slot found anew at each look: it may change hands while the watch runs.
  explicit SlotWatch(std::function<std::shared_ptr<VZAObjectPrivate>()> slotOf)
      : slotOf_(std::move(slotOf)) {
    previous_ = VZAClickTrackerCollection::setObserver(
        {[this](const VZAClickTracker& tracker, const platform::Url& url) {
           // The waterfall's pings carry its networks' exit codes and durations, which the
           // slot's statistics lose once pinged.
           const std::shared_ptr<VZAObjectPrivate> slot = slotOf_ ? slotOf_() : nullptr;
           const bool mediation = slot && slot->isMediating() && isWaterfallPing(*slot, url);
           if (mediation) mediationPingUrls_.push_back(url);
           pings_.push_back({&tracker,
                             (mediation ? std::string("Mediation") : pingWord_) +
                                 " ping: " + url.absoluteString(),
                             ""});
         },
         [this](const VZAClickTracker& tracker) { ended(tracker); }});
  }
  ~SlotWatch() { VZAClickTrackerCollection::setObserver(std::move(previous_)); }
  SlotWatch(const SlotWatch&) = delete;
  SlotWatch& operator=(const SlotWatch&) = delete;

  // What the pings started from now on are called in the lines ("Impression" at first): after a
  // tap on the ad, what goes out are its click pings.
  void setPingWord(std::string word) { pingWord_ = std::move(word); }

  // Where the ad's page is found once the slot has handed it over (a presented interstitial
  // holds it then); by default nowhere.
  void setHandedPage(std::function<std::shared_ptr<VZAWebView>()> pageOf) {
    handedPage_ = std::move(pageOf);
  }

  // Prints what changed since the last look. Call it from the loop's stop test.
  void look() {
    const std::shared_ptr<VZAObjectPrivate> slot = slotOf_ ? slotOf_() : nullptr;
    if (slot && slot->state() != lastState_) {
      lastState_ = slot->state();
      fmt::print("Slot state: {}\n", slotStateText(lastState_));
      // A new load under way (a reload goes straight to fetching): what the last one pinged
      // after its answer tells nothing of this one.
      if (lastState_ >= VZAObjectPrivate::kStateRequesting &&
          lastState_ < VZAObjectPrivate::kStateAdShown) {
        mediationPingUrls_.clear();
      }
      if (lastState_ == VZAObjectPrivate::kStateAdShown) {
        ++adsShown_;
        std::shared_ptr<VZAWebView> webView = slot->webView();
        if (!webView && handedPage_) webView = handedPage_();
        const std::string url = webView ? webView->url() : std::string();
        const std::shared_ptr<platform::ui::View> mediated = slot->mediatedAdView();
        if (url.empty() && mediated) {
          // A network's own view, in the ad view where the slot's page would be.
          const Rect frame = mediated->frame();
          fmt::print("Ad URL: none (the mediated network's view, {:g}x{:g} at {:g},{:g})\n",
                     frame.size.width, frame.size.height, frame.origin.x, frame.origin.y);
        } else {
          fmt::print("Ad URL: {}\n", url.empty() ? "none" : url);
        }
      }
    }
    // In the order the pings started.
    while (!pings_.empty() && !pings_.front().end.empty()) {
      fmt::print("{} {}\n", pings_.front().line, pings_.front().end);
      pings_.erase(pings_.begin());
    }
  }

  int state() const { return lastState_; }
  int adsShown() const { return adsShown_; }
  // Whether the mediated network's view, when it is a page, has loaded: a network hands it over
  // while it still loads, and a drawing before then shows an empty strip.
  bool mediatedViewLoaded() const {
    const std::shared_ptr<VZAObjectPrivate> slot = slotOf_ ? slotOf_() : nullptr;
    const auto page =
        std::dynamic_pointer_cast<platform::ui::WebView>(slot ? slot->mediatedAdView() : nullptr);
    if (!page) return true;
    // The engine tells of no load before it starts one, so the page's own state decides.
    return !page->isLoading() &&
           page->stringByEvaluatingJavaScriptFromString(
               "String(document.readyState == 'complete' && !!document.body && "
               "document.body.innerHTML.length > 0)") == "true";
  }
  // The mediation pings started since the last call, in order.
  std::vector<platform::Url> takeMediationPingUrls() {
    return std::exchange(mediationPingUrls_, {});
  }
  // Whether every ping started has ended (and was printed).
  bool pingsEnded() const { return pings_.empty(); }

 private:
  struct Ping {
    const VZAClickTracker* tracker;  // null once it ended: it may go, and its place be reused
    std::string line;                // "<word> ping: URL"
    std::string end;                 // how it ended; empty while it runs
  };

  void ended(const VZAClickTracker& tracker) {
    for (Ping& ping : pings_) {
      if (ping.tracker != &tracker) continue;
      const std::shared_ptr<VZACachedFile>& file = tracker.tracker();
      const int status = file ? file->httpStatusCode() : 0;
      ping.end = status >= 200 && status < 400 ? std::string("reached")
                 : status > 0 ? fmt::format("failed: the server answered HTTP {}", status)
                              : std::string("failed: no answer from the server");
      ping.tracker = nullptr;
      return;
    }
  }

  std::function<std::shared_ptr<VZAObjectPrivate>()> slotOf_;
  std::function<std::shared_ptr<VZAWebView>()> handedPage_;
  VZAClickTrackerCollection::Observer previous_;
  std::string pingWord_ = "Impression";
  int lastState_ = -1;
  int adsShown_ = 0;
  // The pings started while watching that have not been printed yet.
  std::vector<Ping> pings_;
  std::vector<platform::Url> mediationPingUrls_;
};

// The comma-separated entries of `text`, empty for none.
std::vector<std::string> commaEntries(const std::string& text) {
  std::vector<std::string> entries;
  if (text.empty()) return entries;
  size_t start = 0;
  for (size_t comma = text.find(','); comma != std::string::npos; comma = text.find(',', start)) {
    entries.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  entries.push_back(text.substr(start));
  return entries;
}

// The decoded value of `key` in `url`'s query; nullopt when absent or not decodable.
std::optional<std::string> pingField(std::string_view key, const platform::Url& url) {
  const std::optional<std::string> raw = VZANetworkUtilities::parameterValueForKey(key, url);
  if (!raw) return std::nullopt;
  return platform::percentDecode(*raw);
}

// After a mediated answer: each network the waterfall asked, in the configuration's order, with
// the exit code and the duration it ended with. They come from the last of `pingUrls` that
// carries exit codes ("xec", with "adt"), since pinging an impression or no fill clears the
// slot's statistics; when the configuration pinged nothing, from the statistics themselves.
// Nothing when the slot did not mediate.
void printMediatedNetworks(VZAObjectPrivate& slot, const std::vector<platform::Url>& pingUrls) {
  const std::shared_ptr<VZAMToVZAGlue>& glue = slot.adMediationGlue();
  if (!slot.isMediating() || !glue || !glue->vzamConfig()) return;
  const auto& networks = glue->vzamConfig()->adNetworkConfigs();
  std::optional<std::string> exitCodes;
  std::optional<std::string> durations;
  // The last: an earlier one may be the previous load's, pinged after its answer.
  for (const platform::Url& url : std::vector<platform::Url>(pingUrls.rbegin(), pingUrls.rend())) {
    exitCodes = pingField("xec", url);
    if (exitCodes && !exitCodes->empty()) {
      durations = pingField("adt", url);
      break;
    }
    exitCodes.reset();
  }
  if (!exitCodes) {
    exitCodes = slot.slotStatistics().adapterExitCodesParameter();
    durations = slot.slotStatistics().adapterDurationsParameter();
  }
  const std::vector<std::string> codes = commaEntries(exitCodes.value_or(""));
  const std::vector<std::string> times = commaEntries(durations.value_or(""));
  fmt::print("Mediation: {} network{} configured, {} asked\n", networks.size(),
             networks.size() == 1 ? "" : "s", codes.size());
  for (size_t i = 0; i < codes.size(); ++i) {
    // More codes than networks would be the waterfall's fault; they are shown, not dropped.
    const VZAMAdNetworkConfig* network = i < networks.size() ? networks[i].get() : nullptr;
    fmt::print("Network {} ({}): exit code {}, {} ms\n", network ? network->nid() : "?",
               network && network->adapterClass() ? *network->adapterClass() : "no adapter",
               codes[i], i < times.size() && !times[i].empty() ? times[i] : "?");
  }
}

// Where the app's strip sits on `screen`: right above the bottom bar, 50 points high.
Rect sampleBannerFrame(AdSampleScreen& screen) {
  constexpr double kBannerHeight = 50;
  const Rect area = screen.view()->bounds();
  const double top = screen.panel()->frame().minY() - kBannerHeight;
  return Rect::make(0, top, area.size.width, kBannerHeight);
}

// A banner (by default a plain one) where the app's strip sits on `screen`, in front of the
// screen's own strip, presenting from the screen.
std::shared_ptr<VZABannerView> placeSampleBanner(AdSampleScreen& screen,
                                                 std::shared_ptr<VZABannerView> banner = nullptr) {
  if (!banner) banner = VZABannerView::create(sampleBannerFrame(screen));
  banner->setRootViewController(screen.shared_from_this());
  screen.view()->addSubview(banner);
  screen.view()->bringSubviewToFront(screen.panel());
  return banner;
}

void printDecision(const AdSampleScreen& screen) {
  KAdMgrHelper& ads = KAdMgrHelper::Instance();
  fmt::print("Ads shown by the configuration: {}\n", ads.bDisplayADView() ? "yes" : "no");
  fmt::print("Kind: {}\n", kindName(ads.iTagKAD()));
  const auto& strip = screen.adView();
  const std::string adId = strip && !strip->adId().empty() ? strip->adId() : "none";
  const std::string scheme = strip && !strip->urlScheme().empty() ? strip->urlScheme() : "none";
  fmt::print("Own ad id: {}\n", adId);
  fmt::print("Promoted app: {}{}\n", scheme,
             scheme == "none"                                           ? ""
             : KAdMgrHelper::smadShouldShowAdViewBySchemeURLStr(scheme) ? " (not installed)"
                                                                        : " (installed)");
  fmt::print("Close list: {}\n", closeListText());
  if (screen.shown()) {
    fmt::print("Decision: show the strip\n");
  } else {
    fmt::print("Decision: no strip: {}\n", hiddenReason(screen));
  }
}

bool drawWindow(platform::ui::View& view, const std::string& path) {
  std::string error;
  if (!platform::ui::Renderer::renderToPng(view, path, platform::ui::Renderer::kScreenScale,
                                           &error)) {
    fmt::print(stderr, "tidora: {} cannot be written: {}\n", path, error);
    return false;
  }
  fmt::print("Drawn to {}\n", path);
  return true;
}

// Taps the middle of the own ad page and waits for the address it opens.
int tapAd(platform::ui::Window& window, kADView& strip) {
  const auto opener = strip.clickTarget();
  if (!opener) {
    fmt::print(stderr, "tidora: the banner has no link to tap here\n");
    return kExitFailed;
  }
  auto& application = platform::ui::Application::shared();
  const size_t openedBefore = application.openedURLs().size();
  const Rect target = opener->convertRect(opener->bounds(), nullptr);
  window.tap({target.midX(), target.origin.y + target.size.height / 2});
  if (!runUntil([&] { return application.openedURLs().size() > openedBefore; }, kTapLimitSeconds)) {
    fmt::print(stderr, "tidora: the tap opened nothing within {:g} s\n", kTapLimitSeconds);
    return kExitFailed;
  }
  if (auto stat = QVStat::sharedInstance()) {
    for (const QVStatRecord& record : stat->records()) {
      const auto adId = record.values.find("adid");
      if (adId == record.values.end()) continue;
      fmt::print("Click recorded: ad {}\n", adId->second.asString().value_or("?"));
    }
  }
  fmt::print("Opened: {}\n", application.openedURLs().back());
  return kExitDone;
}

int closeAd(AdSampleScreen& screen) {
  const std::shared_ptr<kADView> strip = screen.adView();
  strip->closeButton()->sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
  runUntil([&screen] { return !screen.adView(); }, BaseADViewController::kSlideDuration + 1);
  KAdMgrHelper::Instance().waitForCloseListWrites();
  fmt::print("Closed{}; close list: {}\n",
             strip->adId().empty() ? std::string() : " ad " + strip->adId(), closeListText());
  return kExitDone;
}

// ---- What a tap on a banner opens ----

// How long a page opened over the app (the in-app browser's, a web app's) may take to load from
// the ad's server.
constexpr double kOpenedPageLimitSeconds = 20;

// Draws `view` (the window, or a screen the window no longer shows) at a named step of the run
// (the browser, the web app, ...); false when the drawing could not be written (the reason is
// printed).
using DrawStep = std::function<bool(std::string_view step, platform::ui::View& view)>;

int failWith(const std::string& why) {
  fmt::print(stderr, "tidora: {}\n", why);
  return kExitFailed;
}

// The screen presented last over `screen`: the top of its chain of presented screens.
std::shared_ptr<platform::ui::ViewController> topPresented(
    const platform::ui::ViewController& screen) {
  std::shared_ptr<platform::ui::ViewController> top = screen.presentedViewController();
  while (top && top->presentedViewController()) top = top->presentedViewController();
  return top;
}

// A finger's tap on the middle of what shows of `view`.
bool tapShownView(platform::ui::Window& window, const platform::ui::View& view) {
  const std::optional<Rect> shown = shownRect(view, window);
  return shown && window.tap(shown->center());
}

// Runs until nothing is presented over `screen` any more and the dismissal's transition is over,
// so a drawing shows the screen alone.
bool waitForDismissal(platform::ui::ViewController& screen, SlotWatch& watch) {
  const bool gone =
      runUntil([&] { return watch.look(), !screen.presentedViewController(); }, kTapLimitSeconds);
  platform::RunLoop::main().runFor(platform::ui::kTransitionDuration);
  watch.look();
  return gone;
}

// Runs until the full-screen controller has come up (its transition ended) and its page has
// loaded, then until the pings started meanwhile have ended.
bool waitForFullScreen(const VZAViewController& controller,
                       const std::function<std::shared_ptr<VZAWebView>()>& pageOf,
                       SlotWatch& watch) {
  const bool shown = runUntil(
      [&] {
        watch.look();
        const std::shared_ptr<VZAWebView> page = pageOf();
        return controller.viewDidAppear() && page && !page->isLoading() && !page->url().empty();
      },
      kOpenedPageLimitSeconds);
  runUntil([&] { return watch.look(), watch.pingsEnded(); }, kTapLimitSeconds);
  return shown;
}

// The in-app browser a click opened: its page's address, drawn, then closed with Done.
int followBrowser(platform::ui::Window& window, platform::ui::ViewController& screen,
                  VZABrowserController& browser, SlotWatch& watch, const DrawStep& draw) {
  if (!waitForFullScreen(
          browser, [&browser] { return browser.webView(); }, watch)) {
    return failWith(fmt::format("the in-app browser's page did not load within {:g} s",
                                kOpenedPageLimitSeconds));
  }
  fmt::print("In-app browser: {}\n", browser.webView()->url());
  const bool drawn = draw("browser", window);
  const std::shared_ptr<platform::ui::BarButtonItem>& done = browser.browserVars().doneButton;
  const std::shared_ptr<platform::ui::Toolbar> bar = browser.toolbar();
  const std::shared_ptr<platform::ui::View> doneView =
      bar && done ? bar->viewForItem(*done) : nullptr;
  if (!doneView || !tapShownView(window, *doneView)) {
    return failWith("the in-app browser's Done item could not be tapped");
  }
  if (!waitForDismissal(screen, watch)) return failWith("the in-app browser stayed after Done");
  fmt::print("In-app browser: dismissed\n");
  return drawn ? kExitDone : kExitFailed;
}

// A full-screen web app a click opened, or the banner's own page expanded: drawn, then closed by
// its close button. An expanded page goes back to `bannerPlace`, where it was.
int followWebApp(platform::ui::Window& window, platform::ui::ViewController& screen,
                 VZAWebAppViewController& webApp, const std::shared_ptr<VZAWebView>& bannerPage,
                 const std::shared_ptr<platform::ui::View>& bannerPlace, SlotWatch& watch,
                 const DrawStep& draw) {
  const bool expanded = bannerPage && webApp.webView() == bannerPage;
  if (!waitForFullScreen(
          webApp, [&webApp] { return webApp.webView(); }, watch)) {
    return failWith(fmt::format("the {} did not come up within {:g} s",
                                expanded ? "expanded ad" : "web app", kOpenedPageLimitSeconds));
  }
  fmt::print("{}\n", expanded ? "Expanded" : "Web app: presented");
  bool drawn = draw(expanded ? "expanded" : "webapp", window);
  if (expanded) {
    // The banner keeps its look meanwhile: its picture stands where its page was, on the screen
    // the expanded ad covers.
    const std::shared_ptr<platform::ui::ImageView> picture = webApp.bannerScreenshot();
    if (!picture || !picture->image() || picture->superview() != bannerPlace) {
      return failWith("the expanded banner left no picture of itself in its place");
    }
    drawn = draw("expanded-behind", *screen.view()) && drawn;
  }
  const std::shared_ptr<platform::ui::Button> close = webApp.closeButton();
  if (!close || !tapShownView(window, *close)) {
    return failWith(fmt::format("the {}'s close button could not be tapped",
                                expanded ? "expanded ad" : "web app"));
  }
  if (!waitForDismissal(screen, watch)) {
    return failWith(
        fmt::format("the {} stayed after its close button", expanded ? "expanded ad" : "web app"));
  }
  if (expanded) {
    if (!bannerPlace || bannerPage->superview() != bannerPlace) {
      return failWith("the expanded page did not go back into the banner");
    }
    fmt::print("Collapsed\n");
    drawn = draw("collapsed", window) && drawn;
  } else {
    fmt::print("Web app: dismissed\n");
  }
  return drawn ? kExitDone : kExitFailed;
}

// The mail composer a mailto: link opened: its recipients and subject, then cancelled.
int followMailComposer(platform::ui::ViewController& screen,
                       platform::ui::MailComposeViewController& composer, SlotWatch& watch) {
  // The click's pings first, as for the other screens a click opens.
  runUntil([&] { return watch.look(), watch.pingsEnded(); }, kTapLimitSeconds);
  std::string to;
  for (const std::string& address : composer.toRecipients()) {
    to += (to.empty() ? "" : ", ") + address;
  }
  fmt::print("Mail composer: to {}, subject \"{}\"\n", to.empty() ? "nobody" : to,
             composer.subject());
  if (!composer.answer(platform::ui::MailComposeViewController::kCancelButtonTitle)) {
    return failWith("the mail composer did not take Cancel");
  }
  if (!waitForDismissal(screen, watch)) return failWith("the mail composer stayed after Cancel");
  fmt::print("Mail composer: cancelled\n");
  return kExitDone;
}

// Taps the link of the ad `slot` shows in `page`, its web view, as a person would, once the slot
// has shown it long enough for a tap to count as a click, and follows what the click opens over
// `screen`: the in-app browser, a web app, the expanded ad, the mail composer, or another app
// (the address the app was left for). The click's pings are printed as they end. With
// `expandOnly`, anything but an expansion is a failure.
int tapBanner(platform::ui::Window& window, platform::ui::ViewController& screen,
              VZAObjectPrivate& slot, const std::shared_ptr<VZAWebView>& page, SlotWatch& watch,
              const DrawStep& draw, bool expandOnly) {
  if (!page || page != slot.webView() || slot.state() != VZAObjectPrivate::kStateAdShown) {
    return failWith("the banner shows no ad to tap");
  }
  // A tap right after the ad showed is taken for a stray touch, not a click.
  const double early =
      VZABannerWebViewDelegate::kClickDelaySeconds - (VZATiming::counter() - slot.timeLastLoaded());
  if (early > 0) platform::RunLoop::main().runFor(early + 0.01);

  auto& application = platform::ui::Application::shared();
  const size_t openedBefore = application.openedURLs().size();
  watch.setPingWord("Click");
  // Where the page goes back to when an expansion ends.
  const std::shared_ptr<platform::ui::View> bannerPlace = page->superview();
  if (!tapPageElement(window, *page, "a")) return failWith("the banner's link could not be tapped");
  std::shared_ptr<platform::ui::ViewController> shown;
  const bool opened = runUntil(
      [&] {
        watch.look();
        shown = topPresented(screen);
        return shown || application.openedURLs().size() > openedBefore;
      },
      kTapLimitSeconds);
  if (!opened) {
    return failWith(fmt::format("the tap opened nothing within {:g} s", kTapLimitSeconds));
  }

  const auto webApp = std::dynamic_pointer_cast<VZAWebAppViewController>(shown);
  const bool expanding = webApp && webApp->webView() == page;
  int result = kExitDone;
  if (const auto browser = std::dynamic_pointer_cast<VZABrowserController>(shown)) {
    result = followBrowser(window, screen, *browser, watch, draw);
  } else if (webApp) {
    result = followWebApp(window, screen, *webApp, page, bannerPlace, watch, draw);
  } else if (const auto composer =
                 std::dynamic_pointer_cast<platform::ui::MailComposeViewController>(shown)) {
    result = followMailComposer(screen, *composer, watch);
  } else if (shown) {
    return failWith("the tap presented a screen this command does not know");
  } else {
    runUntil([&] { return watch.look(), watch.pingsEnded(); }, kTapLimitSeconds);
    fmt::print("Opened: {}\n", application.openedURLs().back());
  }
  if (result == kExitDone && expandOnly && !expanding) {
    return failWith("the tap did not expand the banner: its link opened something else");
  }
  return result;
}

// ---- The interstitial ----

// The interstitial's delegate of `tidora ads show --interstitial`: prints each error as it
// comes, and keeps what it heard.
class AdsInterstitialDelegate final : public VZAInterstitialDelegate {
 public:
  void interstitialDidReceiveAd(VZAInterstitial&) override { received = true; }
  void interstitial(VZAInterstitial&, const VZARequestError& error) override {
    ++errors;
    lastCode = error.code;
    failure = fmt::format("error {}: {}", error.code, error.localizedDescription());
    fmt::print("Delegate: interstitial {}\n", failure);
  }

  bool received = false;
  int errors = 0;
  int lastCode = 0;
  std::string failure;  // the last error, as the delegate heard it
};

// An interstitial of ad unit `slot`: loaded, presented over `screen`, drawn, closed by the close
// button of its own page, drawn again, and presented a second time, which a spent interstitial
// refuses with code 6.
int showInterstitial(platform::ui::Window& window, platform::ui::ViewController& screen,
                     const std::string& slot, const DrawStep& draw) {
  const std::shared_ptr<VZAInterstitial> ad = VZAInterstitial::create();
  const auto delegate = std::make_shared<AdsInterstitialDelegate>();
  ad->setAdUnitID(slot);
  ad->setDelegate(delegate);
  SlotWatch watch([weak = std::weak_ptr<VZAInterstitial>(ad)] {
    const std::shared_ptr<VZAInterstitial> held = weak.lock();
    return held ? held->objectPrivate() : nullptr;
  });
  const auto ending = [&](int result) {
    ad->setDelegate({});
    if (const auto shown = std::dynamic_pointer_cast<VZAViewController>(topPresented(screen))) {
      shown->relinquishScreen();
      waitForDismissal(screen, watch);
    }
    return result;
  };

  ad->loadRequest(VZARequest::request());
  const bool answered = runUntil(
      [&] { return watch.look(), delegate->received || delegate->errors > 0; }, kAdLimitSeconds);
  watch.look();
  if (!answered) {
    return ending(
        failWith(fmt::format("the interstitial had no answer within {:g} s", kAdLimitSeconds)));
  }
  if (!delegate->received) {
    return ending(failWith("the interstitial got no ad: " + delegate->failure));
  }
  fmt::print("Interstitial: ready\n");

  const std::shared_ptr<VZAWebAppViewController> controller = ad->viewController();
  const std::shared_ptr<VZAObjectPrivate> slotController = ad->objectPrivate();
  const std::shared_ptr<VZAWebView> page = slotController ? slotController->webView() : nullptr;
  ad->presentFromRootViewController(screen.shared_from_this());
  if (!controller || !page || topPresented(screen) != controller) {
    return ending(failWith("the interstitial was not presented"));
  }
  if (!waitForFullScreen(
          *controller, [&page] { return page; }, watch)) {
    return ending(failWith(
        fmt::format("the interstitial did not come up within {:g} s", kOpenedPageLimitSeconds)));
  }
  fmt::print("Interstitial: presented\n");
  bool drawn = draw("interstitial", window);
  if (!tapPageElement(window, *page, "#close")) {
    return ending(failWith("the interstitial's page has no close button to tap"));
  }
  if (!waitForDismissal(screen, watch)) {
    return ending(failWith("the interstitial stayed after its close button"));
  }
  fmt::print("Interstitial: dismissed\n");
  drawn = draw("interstitial-closed", window) && drawn;

  const int errorsBefore = delegate->errors;
  ad->presentFromRootViewController(screen.shared_from_this());
  runUntil([&] { return delegate->errors > errorsBefore; }, kTapLimitSeconds);
  if (delegate->errors == errorsBefore || delegate->lastCode != kVZAErrorInterstitialAlreadyUsed ||
      topPresented(screen)) {
    return ending(
        failWith("a second presentation of the spent interstitial was not refused with code 6"));
  }
  return ending(drawn ? kExitDone : kExitFailed);
}

// ---- The splash ----

// A name of the user's that goes into a file name: anything but letters, digits, '.', '-' and
// '_' becomes '_', so a slot such as "a/b" cannot point a drawing into another folder.
std::string fileNamePart(std::string_view text) {
  std::string part(text);
  for (char& c : part) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == '_';
    if (!plain) c = '_';
  }
  return part.empty() || part.starts_with('.') ? "_" + part : part;
}

// The splash interstitial's publisher delegate: prints each step as it comes and keeps what it
// heard.
class AdsSplashDelegate final : public VZAInterstitialDelegate {
 public:
  // Called before each step is printed, so what the slot did first shows first.
  std::function<void()> beforeStep;

  void interstitialDidReceiveAd(VZAInterstitial&) override {
    step("received");
    received = true;
  }
  void interstitial(VZAInterstitial&, const VZARequestError& error) override {
    errorCode = error.code;
    failure = fmt::format("error {}: {}", error.code, error.localizedDescription());
    step(error.code == kVZAErrorTimeout ? fmt::format("timed out (code {})", error.code)
                                        : "failed: " + failure);
  }
  void interstitialWillPresentScreen(VZAInterstitial&) override { step("will present"); }
  void interstitialWillDismissScreen(VZAInterstitial&) override { step("will dismiss"); }
  void interstitialDidDismissScreen(VZAInterstitial&) override {
    step("did dismiss");
    dismissed = true;
  }
  void interstitialWillLeaveApplication(VZAInterstitial&) override {
    step("will leave the app");
  }

  bool received = false;
  bool dismissed = false;
  std::optional<int> errorCode;
  std::string failure;  // the error, as the delegate heard it

 private:
  void step(const std::string& what) {
    if (beforeStep) beforeStep();
    fmt::print("Splash: {}\n", what);
  }
};

// What the splash must give back: the window's root controller, its views in their order and
// the status bar.
struct AdsWindowState {
  std::shared_ptr<platform::ui::ViewController> root;
  std::vector<std::shared_ptr<platform::ui::View>> views;
  bool statusBarHidden = false;

  static AdsWindowState of(const platform::ui::Window& window) {
    return {window.rootViewController(), window.subviews(),
            platform::ui::Application::shared().isStatusBarHidden()};
  }
  // What differs in `now` ("" for nothing).
  std::string differenceTo(const AdsWindowState& now) const {
    if (now.root != root) return "its root controller is not the one it had";
    if (now.views != views) return "its views are not those it had, in their order";
    if (now.statusBarHidden != statusBarHidden) {
      return now.statusBarHidden ? "the status bar stayed hidden" : "the status bar shows";
    }
    return "";
  }
};

// The slot's interstitial as the app's splash over `window`, which shows `screen`: covered with
// `image`, then the ad presented, drawn and closed by its page's close button, or the time-out;
// then the window checked against what it held before.
int showSplash(const std::shared_ptr<platform::ui::Window>& window,
               platform::ui::ViewController& screen, const std::string& slot,
               std::shared_ptr<platform::ui::Image> image, const DrawStep& draw) {
  const AdsWindowState before = AdsWindowState::of(*window);
  fmt::print("Status bar: {}\n", before.statusBarHidden ? "hidden" : "shown");
  const std::shared_ptr<VZAInterstitial> ad = VZAInterstitial::create();
  const auto delegate = std::make_shared<AdsSplashDelegate>();
  ad->setAdUnitID(slot);
  ad->setDelegate(delegate);
  SlotWatch watch([weak = std::weak_ptr<VZAInterstitial>(ad)] {
    const std::shared_ptr<VZAInterstitial> held = weak.lock();
    return held ? held->objectPrivate() : nullptr;
  });
  delegate->beforeStep = [&watch] { watch.look(); };
  std::shared_ptr<VZAInterstitialAppController> splash;
  // The splash presents the ad as it comes, and the slot hands its page over to the ad's screen.
  watch.setHandedPage([&splash, &ad]() -> std::shared_ptr<VZAWebView> {
    // The interstitial keeps the ad's screen until that screen is presented.
    std::shared_ptr<VZAWebAppViewController> shown = ad->viewController();
    if (!shown && splash) {
      shown = std::dynamic_pointer_cast<VZAWebAppViewController>(topPresented(*splash));
    }
    return shown ? shown->webView() : nullptr;
  });
  // A run that stops halfway leaves nothing over the window: the ad is given up and the splash,
  // if it still covers the window, puts it back.
  const auto ending = [&](int result) {
    delegate->beforeStep = nullptr;
    ad->setDelegate({});
    if (splash && !splash->hasRestoredWindow()) {
      if (const auto shown = std::dynamic_pointer_cast<VZAViewController>(topPresented(*splash))) {
        shown->relinquishScreen();
        runUntil([&] { return !splash->presentedViewController(); }, kTapLimitSeconds);
      }
      ad->cancel();
      splash->removeSelfAsDelegate();
      splash->restoreWindowAndRelease();
    }
    return result;
  };

  ad->loadAndDisplayRequest(VZARequest::request(), window, std::move(image));
  splash = std::dynamic_pointer_cast<VZAInterstitialAppController>(window->rootViewController());
  if (!splash) {
    // A stored time-out of 0 or less turns the splash off: the library only logs.
    return ending(failWith(VZAInterstitial::splashTimeoutSeconds() < 0
                               ? fmt::format("the splash did not cover the window: the stored "
                                             "time-out (\"{}\") is 0 or less",
                                             kSplashTimeoutDefaultsKey)
                               : std::string("the splash did not cover the window")));
  }
  fmt::print("Splash: covered\n");
  fmt::print("Splash time-out: {} s\n", splash->timeoutSeconds());
  fmt::print("Status bar: {}\n",
             platform::ui::Application::shared().isStatusBarHidden() ? "hidden" : "shown");
  bool drawn = draw("splash-covered", *window);

  // The ad comes, or the load fails, or the time-out gives up: each of them ends the wait.
  const double limit = std::max(0, splash->timeoutSeconds()) + kAdLimitSeconds;
  const bool ended = runUntil(
      [&] {
        watch.look();
        return delegate->received || delegate->errorCode || splash->hasRestoredWindow();
      },
      limit);
  watch.look();
  if (!ended) {
    return ending(failWith(fmt::format("the splash had no outcome within {:g} s", limit)));
  }
  if (delegate->received && !delegate->errorCode) {
    // The splash presented the ad from itself as it came: the interstitial has handed its
    // screen and page over to the presentation by now.
    const auto controller =
        std::dynamic_pointer_cast<VZAWebAppViewController>(topPresented(*splash));
    const std::shared_ptr<VZAWebView> page = controller ? controller->webView() : nullptr;
    if (!controller || !page) {
      return ending(failWith("the splash's interstitial was not presented over it"));
    }
    if (!waitForFullScreen(
            *controller, [&page] { return page; }, watch)) {
      return ending(failWith(fmt::format("the splash's interstitial did not come up within {:g} s",
                                         kOpenedPageLimitSeconds)));
    }
    drawn = draw("splash-interstitial", *window) && drawn;
    if (!tapPageElement(*window, *page, "#close")) {
      return ending(failWith("the interstitial's page has no close button to tap"));
    }
    if (!runUntil([&] { return watch.look(), delegate->dismissed; }, kTapLimitSeconds)) {
      return ending(failWith("the interstitial stayed after its close button"));
    }
    // The dismissal's transition ends, so the drawing shows the window alone.
    platform::RunLoop::main().runFor(platform::ui::kTransitionDuration);
    watch.look();
  }

  if (!splash->hasRestoredWindow()) {
    return ending(failWith("the splash did not give the window back"));
  }
  const std::string difference = before.differenceTo(AdsWindowState::of(*window));
  if (!difference.empty()) {
    return ending(failWith("the splash did not restore the window: " + difference));
  }
  fmt::print("Splash: window restored\n");
  fmt::print("Status bar: {}\n",
             platform::ui::Application::shared().isStatusBarHidden() ? "hidden" : "shown");
  drawn = draw("splash-restored", *window) && drawn;

  if (delegate->errorCode == kVZAErrorTimeout) {
    return ending(failWith(fmt::format("the splash timed out (code {})", kVZAErrorTimeout)));
  }
  if (delegate->errorCode) return ending(failWith("the splash got no ad: " + delegate->failure));
  return ending(drawn ? kExitDone : kExitFailed);
}

// ---- The swipeable banner ----

// The swipeable banner's swipe delegate: prints each event and counts them.
class AdsSwipeDelegate final : public VZASwipeableBannerViewDelegate {
 public:
  void adViewDidActivateAd(VZABannerView&) override {
    ++events;
    fmt::print("Swipe: activated\n");
  }
  void adViewDidDeactivateAd(VZABannerView&) override {
    ++events;
    fmt::print("Swipe: deactivated\n");
  }
  int events = 0;
};

// Stands between the overlay and the library's delegate of it for the time of a tap, so that the
// command learns which command URLs the overlay's page sent: every question is passed on, and
// the library's answer given back unchanged.
class OverlayCommandWatch final : public platform::ui::WebViewDelegate {
 public:
  explicit OverlayCommandWatch(std::shared_ptr<platform::ui::WebViewDelegate> library)
      : library_(std::move(library)) {}

  bool shouldStartLoadWithRequest(platform::ui::WebView& webView,
                                  const platform::ui::WebRequest& request,
                                  platform::ui::WebViewNavigationType type) override {
    // Told before the library acts on it, so the line comes before what the command set off.
    const std::optional<platform::Url> url = platform::Url::parse(request.url);
    const bool command = url && VZANotification::isNotificationURL(*url);
    if (command) fmt::print("Overlay sent: {}\n", request.url);
    const bool load =
        library_ ? library_->shouldStartLoadWithRequest(webView, request, type) : true;
    if (command) {
      const auto notification = VZANotification::notificationFromURL(*url);
      commands.push_back(notification ? notification->name() : std::string("?"));
      if (notification && notification->name() == "setNativeActivationOverlay" &&
          notification->parameters()) {
        const auto a = notification->parameters()->find("a");
        const std::string value =
            a == notification->parameters()->end() ? "" : a->second.asString().value_or("");
        asksForEvent = asksForEvent || value == "0" || value == "1";
      }
      // A command URL is no page: the library must refuse to load it.
      commandLoaded = commandLoaded || load;
    }
    return load;
  }
  void webViewDidStartLoad(platform::ui::WebView& webView) override {
    if (library_) library_->webViewDidStartLoad(webView);
  }
  void webViewDidFinishLoad(platform::ui::WebView& webView) override {
    if (library_) library_->webViewDidFinishLoad(webView);
  }
  void didFailLoadWithError(platform::ui::WebView& webView,
                            const platform::ui::WebError& error) override {
    if (library_) library_->didFailLoadWithError(webView, error);
  }

  const std::shared_ptr<platform::ui::WebViewDelegate>& library() const { return library_; }
  // The names of the commands sent, in order.
  std::vector<std::string> commands;
  // Whether one of them told of an activation or a deactivation ("a" 1 or 0).
  bool asksForEvent = false;
  // Whether the library let one of them load as a page.
  bool commandLoaded = false;

 private:
  std::shared_ptr<platform::ui::WebViewDelegate> library_;
};

std::string frameText(const Rect& frame) {
  return fmt::format("{:g},{:g} {:g}x{:g}", frame.origin.x, frame.origin.y, frame.size.width,
                     frame.size.height);
}

// Runs the main loop until what is posted to it now has run: the overlay's frame is set on a
// later turn than the command that asked for it.
void runPostedWork() {
  bool reached = false;
  platform::RunLoop::main().post([&reached] { reached = true; });
  runUntil([&reached] { return reached; }, kTapLimitSeconds);
}

// A tap on the overlay's link `selector`: what the page sent, the swipe delegate's event (or
// that the tap made none) and the overlay's frame once the library has set it.
int tapOverlayLink(platform::ui::Window& window, VZAActivationView& overlay,
                   const std::string& selector, const AdsSwipeDelegate& swipe) {
  const Rect frameBefore = overlay.frame();
  const auto commandWatch = std::make_shared<OverlayCommandWatch>(overlay.delegate());
  overlay.setDelegate(commandWatch);
  const int eventsBefore = swipe.events;
  const bool tapped = tapPageElement(window, overlay, selector);
  const bool sent = tapped && runUntil([&] { return !commandWatch->commands.empty(); },
                                       kTapLimitSeconds);
  runPostedWork();
  overlay.setDelegate(commandWatch->library());
  if (!tapped) {
    return failWith(fmt::format("the overlay's link \"{}\" could not be tapped", selector));
  }
  if (!sent) {
    return failWith(fmt::format("the overlay's link \"{}\" sent nothing within {:g} s", selector,
                                kTapLimitSeconds));
  }
  if (commandWatch->commandLoaded) {
    return failWith("the library let the overlay load a command URL as a page");
  }
  if (swipe.events == eventsBefore) {
    if (commandWatch->asksForEvent) {
      return failWith("the overlay told of an activation, yet the swipe delegate heard nothing");
    }
    fmt::print("Swipe: the tap made no event\n");
  }
  const Rect frameAfter = overlay.frame();
  fmt::print("Overlay frame: {}{}\n", frameText(frameAfter),
             frameAfter == frameBefore ? " (unchanged)" : "");
  return kExitDone;
}

// The shown swipeable banner's overlay: its link "#action" tapped, then its link "#deactivate"
// where the page has one, each with what the page sent, the swipe delegate's event (or that the
// tap made none) and the overlay's frame.
int swipeBanner(platform::ui::Window& window, VZABannerView& banner, VZAObjectPrivate& slot,
                const AdsSwipeDelegate& swipe, const DrawStep& draw) {
  const std::shared_ptr<VZAActivationView> overlay = slot.activationView();
  const bool laid = overlay && overlay->superview().get() == &banner;
  if (!slot.shouldShowActivationOverlay()) {
    if (laid) return failWith("the ad suppresses its overlay, yet the overlay is shown");
    fmt::print("Overlay: none shown (the ad suppresses the overlay and the swipe)\n");
    return draw("swipe-before", window) ? kExitDone : kExitFailed;
  }
  if (!laid) return failWith("the swipeable banner shows no overlay");
  const bool loaded = runUntil(
      [&] {
        return !overlay->isLoading() && !overlay->url().empty() &&
               pageElementRect(*overlay, "#action");
      },
      kOpenedPageLimitSeconds);
  if (!loaded) {
    return failWith(fmt::format("the overlay's page showed no link \"#action\" within {:g} s",
                                kOpenedPageLimitSeconds));
  }
  fmt::print("Overlay frame: {}\n", frameText(overlay->frame()));
  bool drawn = draw("swipe-before", window);
  int result = tapOverlayLink(window, *overlay, "#action", swipe);
  drawn = draw("swipe-after", window) && drawn;
  // The overlay's own way back, where its page has one: the banner's height again.
  if (result == kExitDone && pageElementRect(*overlay, "#deactivate")) {
    result = tapOverlayLink(window, *overlay, "#deactivate", swipe);
    drawn = draw("swipe-deactivated", window) && drawn;
  }
  return result != kExitDone ? result : drawn ? kExitDone : kExitFailed;
}

void printSignalReadings() {
  const SignalAccelerometerRecord accelerometer = ReadAccelerometerRecord();
  const SignalDeviceIdRecord deviceId = ReadDeviceIdRecord();
  fmt::print("System: {}\n", ReadSystemInfo().value_or("none"));
  fmt::print("Version: {}\n", VZARequest::sdkVersion());
  fmt::print("Battery state: {}\n", ReadBatteryState());
  fmt::print("Battery level: {}\n", ReadBatteryLevel());
  fmt::print("Network type: {}\n", ReadNetworkType());
  fmt::print("Orientation: {}\n", ReadOrientation());
  fmt::print("Accelerometer: x {} y {} z {} t {}\n", accelerometer.x, accelerometer.y,
             accelerometer.z, accelerometer.t);
  fmt::print("Navigation caller: {}\n", ReadNavigationCaller());
  fmt::print("Ad visibility: {}\n", MeasureAdVisibility());
  fmt::print("Online processors: {}\n", ReadOnlineProcessors());
  fmt::print("Seconds since boot: {}\n", ReadSecondsSinceBoot());
  fmt::print("Device identifier: {} (type {}, opted out {})\n", deviceId.text.value_or("none"),
             deviceId.type, deviceId.optedOut);
}

// The slot of `tidora ads fetch`: prints what it is told, one line each, and keeps the end.
class AdsFetchSlot final : public VZAAdFetcherDelegate {
 public:
  std::optional<std::string> overlay;
  std::optional<platform::Url> overlayURL;
  std::optional<std::string> ad;
  std::optional<platform::Url> adURL;
  std::optional<VZARequestError> error;
  // Every tracking URL the responses named, in order: the slot pings them when its ad shows.
  std::vector<platform::Url> trackingURLs;
  // The creative note the response carried, for the web view's dialog.
  std::optional<std::string> creativeNote;

  bool ended() const { return ad.has_value() || error.has_value(); }

  void addTrackingURLs(const std::vector<platform::Url>& urls) override {
    fmt::print("Tracking URLs: {}\n", listText(urls));
    trackingURLs.insert(trackingURLs.end(), urls.begin(), urls.end());
  }
  void addManualTrackingURLs(const std::vector<platform::Url>& urls) override {
    fmt::print("Manual tracking URLs: {}\n", listText(urls));
  }
  void addClickTrackingURLs(const std::vector<platform::Url>& urls) override {
    fmt::print("Click tracking URLs: {}\n", listText(urls));
  }
  void setRequestedOrientation(int orientation) override {
    static constexpr const char* kNames[] = {"none", "any", "portrait", "landscape"};
    fmt::print("Requested orientation: {} ({})\n", orientation,
               orientation >= 0 && orientation <= 3 ? kNames[orientation] : "?");
  }
  void setRefreshRate(double seconds) override { fmt::print("Refresh rate: {:g} s\n", seconds); }
  void setIsMediating(bool value) override {
    mediating_ = value;
    fmt::print("Mediating: {}\n", value ? "yes" : "no");
  }
  bool isMediating() const override { return mediating_; }
  void setAdDebugDialog(const std::optional<std::string>& note) override {
    creativeNote = note;
    fmt::print("Creative note: {}\n", note.value_or("none"));
  }
  void setNewAdSize(platform::ui::Size size) override {
    fmt::print("Ad size: {:g}x{:g}\n", size.width, size.height);
  }
  void handleAdResponse(const std::string& body, const platform::Url& baseURL) override {
    ad = body;
    adURL = baseURL;
  }
  void handleActivationOverlayResponse(const std::string& html,
                                       const platform::Url& baseURL) override {
    overlay = html;
    overlayURL = baseURL;
  }
  void didFailToReceiveAdWithError(const VZARequestError& failure) override { error = failure; }
  void didDisableScrollingAndActivationOverlay(bool disabled) override {
    fmt::print("Scrolling and activation overlay disabled: {}\n", disabled ? "yes" : "no");
  }

 private:
  static std::string listText(const std::vector<platform::Url>& urls) {
    std::string text;
    for (const platform::Url& url : urls) text += (text.empty() ? "" : " ") + url.absoluteString();
    return text.empty() ? "none" : text;
  }

  bool mediating_ = false;
};

// Prints the publisher's log lines of the fetch.
class AdsFetchLog final : public VZALogChecker {
 public:
  void message(const std::string& message) override { fmt::print("Publisher log: {}\n", message); }
};

// A body as a page of text: "(no text)" for none, and a line end after it.
void printBody(std::string_view title, const std::string& body, const platform::Url& url) {
  fmt::print("{} from {}:\n{}\n", title, url.absoluteString(), body.empty() ? "(no text)" : body);
}
// Keeps how a click's ping ended.
class ClickPingEnd : public VZAClickTrackerDelegate {
 public:
  void trackerDidRedirect(VZAClickTracker&, const platform::Url& url) override {
    reached = url.absoluteString();
  }
  void trackerDidFailWithError(VZAClickTracker& tracker,
                               const std::optional<platform::Error>& error) override {
    const std::shared_ptr<VZACachedFile>& file = tracker.tracker();
    if (error) {
      failure = error->userInfo["NSLocalizedDescription"].asString().value_or(error->description());
    } else if (file && file->httpStatusCode() > 0) {
      failure = fmt::format("the server answered HTTP {}", file->httpStatusCode());
    } else {
      failure = "no request could be made for its address";
    }
  }

  std::optional<std::string> reached;
  std::optional<std::string> failure;
};

// A ping may take the transport's whole minute, and then some for its answer.
constexpr double kClickPingLimitSeconds = 75;

}  // namespace

int runAdsClick(const std::string& text) {
  const std::optional<platform::Url> clicked = platform::Url::parse(text);
  if (!clicked) {
    fmt::print(stderr, "tidora: {} is not a URL\n", text);
    return kExitUsage;
  }
  SignalLibraryStart(VZARequest::sdkVersion());
  VZASlotStatistics statistics;
  statistics.setIdentifier(kADView::kBannerAdUnitID);
  const platform::Url pinged = statistics.updateStatsAndReturnSpamClickURL(*clicked);
  fmt::print("Click URL: {}\n", pinged.absoluteString());

  const auto end = std::make_shared<ClickPingEnd>();
  const std::shared_ptr<VZAClickTracker> tracker = VZAClickTracker::create();
  tracker->setDelegate(end);
  tracker->trackURL(pinged);
  runUntil([&tracker] { return tracker->hasTracked(); }, kClickPingLimitSeconds);
  if (end->reached) {
    fmt::print("Ping reached: {}\n", *end->reached);
    return kExitDone;
  }
  fmt::print(stderr, "tidora: the ping failed: {}\n",
             end->failure.value_or(fmt::format("no end within {:g} s", kClickPingLimitSeconds)));
  return kExitFailed;
}

int runAdsSignal(const std::optional<std::string>& clickKey, bool decode) {
  SignalLibraryStart(VZARequest::sdkVersion());
  printSignalReadings();
  std::string signal;
  if (clickKey) {
    AppendClickSignal(*clickKey, &signal);
  } else {
    AppendRequestSignal(&signal);
  }
  fmt::print("{}\n", signal);
  const std::string text = signal.substr(3);
  if (text == "7") {
    fmt::print(stderr, "tidora: the signal could not be encoded\n");
    return kExitFailed;
  }
  if (!decode || text.size() != kSignalTextLength) return kExitDone;
  std::string error;
  const auto fields = platform::decodeAdSignal(text, clickKey.value_or(""), &error);
  if (!fields) {
    fmt::print(stderr, "tidora: the signal does not decode: {}\n", error);
    return kExitFailed;
  }
  for (const platform::AdSignalField& field : *fields) {
    fmt::print("{} {} {}\n", field.number, field.name.empty() ? "?" : field.name,
               field.valueText());
  }
  return kExitDone;
}

int runAdsParams(const std::optional<std::string>& slot) {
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
      for (auto& [key, value] : objectPrivate->requestParameters().value_or(
               platform::Value::Dictionary{})) {
        parameters[key] = std::move(value);
      }
    }
    banner->removeFromSuperview();
  }
  fmt::print("{}\n", platform::toJson(platform::Value(std::move(parameters)), true));
  VZASharedStatistics::sharedInstance().synchronize();
  return kExitDone;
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
      fmt::print("Tracking ping reached: {}\n", *end.reached);
    } else {
      fmt::print("Tracking ping to {} failed: {}\n", urls[i].absoluteString(),
                 end.failure.value_or(fmt::format("no end within {:g} s", kClickPingLimitSeconds)));
    }
  }
}

int runAdsFetch(const std::string& url, const std::optional<std::string>& overlayUrl) {
  const std::optional<platform::Url> adURL = platform::Url::parse(url);
  const std::optional<platform::Url> overlayURL =
      overlayUrl ? platform::Url::parse(*overlayUrl) : std::nullopt;
  if (!adURL || (overlayUrl && !overlayURL)) {
    fmt::print(stderr, "tidora: {} is not a URL\n", adURL ? *overlayUrl : url);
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
  fetcher->reset();
  VZAMacros::setLogChecker({});
  // An overlay still on its way was cut short by the reset; its thread ends before the program.
  platform::RunLoop& loop = platform::RunLoop::main();
  runUntil([&loop] { return loop.backgroundWorkInFlight() == 0; }, kCutShortLimitSeconds);
  if (!ended) {
    fmt::print(stderr, "tidora: no ad and no error came within {:g} s\n", kAdFetchLimitSeconds);
    return kExitFailed;
  }
  if (slot->error) {
    fmt::print("Error {}: {}\n", slot->error->code, slot->error->localizedDescription());
    if (auto status = slot->error->userInfo[VZARequestError::kHttpStatusKey].asString()) {
      fmt::print("{}\n", *status);
    }
    fmt::print(stderr, "tidora: the ad fetch ended in error {}\n", slot->error->code);
    return kExitFailed;
  }
  if (slot->overlay && slot->overlayURL) {
    printBody("Activation overlay", *slot->overlay, *slot->overlayURL);
  }
  printBody("Ad", *slot->ad, *slot->adURL);
  pingTrackingURLs(slot->trackingURLs);
  return kExitDone;
}

namespace {

// A page may take the transport's minute to load, and then some for its scripts.
constexpr double kPageLimitSeconds = 75;
// A report may take the transport's minute, and then some for its answer.
constexpr double kReportLimitSeconds = 75;

const char* navigationTypeName(platform::ui::WebViewNavigationType type) {
  using platform::ui::WebViewNavigationType;
  switch (type) {
    case WebViewNavigationType::LinkClicked: return "link clicked";
    case WebViewNavigationType::FormSubmitted: return "form submitted";
    case WebViewNavigationType::BackForward: return "back or forward";
    case WebViewNavigationType::Reload: return "reload";
    case WebViewNavigationType::FormResubmitted: return "form resubmitted";
    case WebViewNavigationType::Other: break;
  }
  return "other";
}

// The slot the page stands in for while no slot controller shows it: statistics under the slot's
// name, its ad shown, no rich media, and a default request.
class AdsPageSlot final : public VZAAdController {
 public:
  explicit AdsPageSlot(const std::string& name) : request_(VZARequest::request()) {
    statistics_.setIdentifier(name);
  }
  VZASlotStatistics& slotStatistics() override { return statistics_; }
  int state() const override { return 6; }
  bool isMRAID() const override { return false; }
  std::shared_ptr<VZARequest> request() const override { return request_; }
  std::vector<VZATrackedURL> pendingClickURLs() const override { return {}; }

 private:
  VZASlotStatistics statistics_;
  std::shared_ptr<VZARequest> request_;
};

// The page's delegate: the ads library's own, telling each decision it makes and each command
// with what it did. A link the user clicks that the library lets load is told and not followed,
// since a slot leaves it to its opener and its ad stays in place (and in the drawing). Keeps how
// the page's load ended, and the pings the commands started.
class AdsPageDelegate final : public VZAWebViewDelegate {
 public:
  static std::shared_ptr<AdsPageDelegate> create() {
    return std::shared_ptr<AdsPageDelegate>(new AdsPageDelegate());
  }

  bool shouldStartLoadWithRequest(platform::ui::WebView& webView,
                                  const platform::ui::WebRequest& request,
                                  platform::ui::WebViewNavigationType type) override {
    fmt::print("Navigation: {} ({})\n", request.url, navigationTypeName(type));
    const bool allowed = VZAWebViewDelegate::shouldStartLoadWithRequest(webView, request, type);
    const bool clicked = type == platform::ui::WebViewNavigationType::LinkClicked;
    if (allowed && clicked) {
      fmt::print("Decision: {}: left to the slot's opener, the ad stays\n", request.url);
      return false;
    }
    fmt::print("Decision: {}: {}\n", request.url, allowed ? "allowed" : "refused");
    return allowed;
  }
  void webViewDidFinishLoad(platform::ui::WebView& webView) override {
    VZAWebViewDelegate::webViewDidFinishLoad(webView);
    finished = true;
  }
  void didFailLoadWithError(platform::ui::WebView& webView,
                            const platform::ui::WebError& error) override {
    VZAWebViewDelegate::didFailLoadWithError(webView, error);
    if (!finished) failure = fmt::format("{} ({} {})", error.description, error.domain, error.code);
  }

  // Waits for the pings the commands started and tells where each got. The library lets go
  // of a ping on the turn after it ended, so its download is held here to be read.
  void reportPings() {
    const VZAClickTrackerCollection& collection = VZAClickTrackerCollection::sharedInstance();
    const auto ended = [&collection](const Ping& ping) {
      return ping.tracker->hasTracked() || !collection.trackers().contains(ping.tracker);
    };
    runUntil([&] { return std::all_of(pings_.begin(), pings_.end(), ended); },
             kClickPingLimitSeconds);
    for (const Ping& ping : pings_) {
      const int status = ping.download ? ping.download->httpStatusCode() : 0;
      const auto reached = ping.download ? ping.download->httpDestinationURL() : std::nullopt;
      if (!ended(ping)) {
        fmt::print("Ping to {}: no end within {:g} s\n", ping.address, kClickPingLimitSeconds);
      } else if (status == 0) {
        fmt::print("Ping to {} failed: no answer\n", ping.address);
      } else {
        fmt::print("Ping ended: {} (HTTP {})\n",
                   reached ? reached->absoluteString() : ping.address, status);
      }
    }
  }

  bool finished = false;
  std::optional<std::string> failure;

 protected:
  void performCommand(const VZANotification& notification, const platform::Url& url,
                      platform::ui::WebView& webView) override {
    const std::string& name = notification.name();
    const platform::Value::Dictionary parameters =
        notification.parameters().value_or(platform::Value::Dictionary{});
    fmt::print("Command: {} {}\n", name, platform::toJson(parameters));
    // A reply into the page turns the main loop while the page runs it, so later commands can
    // come inside this one: each tells only the effects of its own kind.
    const size_t soundsBefore = platform::ui::SoundSink::shared().log().size();
    std::vector<std::string> logged;
    platform::SystemLog::Sink previousLog = platform::SystemLog::setSink(
        [&logged](std::string_view line) { logged.emplace_back(line); });
    const auto trackersBefore = VZAClickTrackerCollection::sharedInstance().trackers();
    VZAWebViewDelegate::performCommand(notification, url, webView);
    platform::SystemLog::setSink(std::move(previousLog));

    if (name == "log") {
      for (const std::string& line : logged) fmt::print("  logged: {}\n", line);
    } else if (name == "click" || name == "httpTrack") {
      tellNewPings(trackersBefore);
    } else if (name == "vibrate") {
      const auto sounds = platform::ui::SoundSink::shared().log();
      const bool vibrated =
          sounds.size() > soundsBefore &&
          sounds.back().kind == platform::ui::SoundEvent::Kind::Vibration;
      fmt::print("  {}\n", vibrated ? "vibrated" : "no vibration");
    } else if (name == "touch") {
      const int x = intForKey("tx", parameters);
      const int y = intForKey("ty", parameters);
      const int duration = intForKey("td", parameters);
      if (x == -1 || y == -1 || duration == -1) {
        fmt::print("  touch record unchanged: a value is missing\n");
      } else {
        fmt::print("  touch recorded: {},{} for {}\n", x, y, duration);
      }
    } else if (name == "close" || name == "customClose" || name == "appEvent") {
      fmt::print("  nothing: the page has no full-screen controller or publisher to tell\n");
    } else if (!isTableCommand(name)) {
      fmt::print("  posted for its observers on a later turn\n");
    }
  }

 private:
  AdsPageDelegate() = default;

  static bool isTableCommand(const std::string& name) {
    for (const char* known : {"click", "close", "httpTrack", "log", "open", "touch", "vibrate",
                              "canOpenURLs", "appEvent", "customClose"}) {
      if (name == known) return true;
    }
    return false;
  }

  void tellNewPings(const std::set<std::shared_ptr<VZAClickTracker>>& before) {
    const auto& trackers = VZAClickTrackerCollection::sharedInstance().trackers();
    if (trackers.size() == before.size()) fmt::print("  nothing pinged\n");
    for (const std::shared_ptr<VZAClickTracker>& tracker : trackers) {
      if (before.contains(tracker)) continue;
      const auto address = tracker->trackingURL();
      Ping ping{tracker, tracker->tracker(), address ? address->absoluteString() : "no address"};
      fmt::print("  pinging {}\n", ping.address);
      pings_.push_back(std::move(ping));
    }
  }

  struct Ping {
    std::shared_ptr<VZAClickTracker> tracker;
    std::shared_ptr<VZACachedFile> download;
    std::string address;
  };
  std::vector<Ping> pings_;
};

// Tells what the page's opener was asked, each reply sent into the page and what the library's
// centre carried for the page (but the announcements of each navigation, told already); all
// until destroyed.
class AdsPageWatch {
 public:
  explicit AdsPageWatch(const platform::ui::WebView& webView) {
    VZAOpener::setObserver([](const VZAOpenerRequest& request) {
      std::string line = fmt::format("  opener asked: {} {}", request.entry, request.url);
      if (request.supportedOrientations) {
        line += fmt::format(" (orientations {})", request.supportedOrientations);
      }
      if (request.parameters) line += " " + platform::toJson(*request.parameters);
      fmt::print("{}\n", line);
    });
    VZANotificationCenter::setJSNotificationObserver(
        [](const std::string& script, platform::ui::WebView&) {
          fmt::print("  reply: {}\n", script);
        });
    posted_ = VZANotificationCenter::defaultCenter().addObserver(
        "", &webView, [](const platform::Notification& note) {
          if (note.name == "didReceiveWebAction") return;
          fmt::print("Posted: {}{}\n", note.name,
                     note.userInfo.isNull() ? "" : " " + platform::toJson(note.userInfo));
        });
  }
  ~AdsPageWatch() {
    VZAOpener::setObserver({});
    VZANotificationCenter::setJSNotificationObserver({});
  }
  AdsPageWatch(const AdsPageWatch&) = delete;
  AdsPageWatch& operator=(const AdsPageWatch&) = delete;

 private:
  platform::ObserverToken posted_;
};

// The interceptor tells of each answer on the web views' hook thread; the lines are printed on
// the main loop, so that they come between the command's own lines and never inside one.
void watchInterceptions() {
  VZAMRAIDInterceptor::setInterceptionObserver([](const VZAMRAIDInterception& seen) {
    std::string line = fmt::format("Interception: page {} script {} {}\n", seen.page,
                                   seen.scriptAddress.empty() ? "none" : seen.scriptAddress,
                                   seen.outcome);
    platform::RunLoop::main().post([line = std::move(line)] { fmt::print("{}", line); });
  });
}

// The zig-zag a user draws on the ad with one finger: right, left, right, left, level.
void drawZigZag(platform::ui::Window& window, platform::ui::Point start) {
  window.touchDown(start);
  for (double dx : {20.0, 0.0, 20.0, 10.0}) window.touchMove({start.x + dx, start.y});
  window.touchUp({start.x + 10, start.y});
}

int buttonTitled(const platform::ui::AlertView& alert, const std::string& title) {
  for (int i = 0; i < alert.numberOfButtons(); ++i) {
    if (alert.buttonTitleAtIndex(i) == title) return i;
  }
  return -1;
}

// Answers the dialog the zig-zag opened with `button`; with "Report", waits for the report's end.
int answerDialog(platform::ui::AlertView& alert, const std::string& button) {
  const int index = buttonTitled(alert, button);
  if (index < 0) {
    fmt::print(stderr, "tidora: the dialog has no \"{}\" button\n", button);
    return kExitFailed;
  }
  alert.answer(index);
  fmt::print("Answered: {}\n", button);
  if (button == "Copy") {
    fmt::print("Pasteboard: {}\n",
               platform::Pasteboard::general()->string().value_or("(nothing)"));
  } else if (button == "Report") {
    VZABadAdUtil& reporter = VZABadAdUtil::sharedInstance();
    const auto address = reporter.badAdURL();
    const std::shared_ptr<VZAURLConnection> report = reporter.connection();
    if (!address || !report) {
      fmt::print(stderr, "tidora: the report has no address to go to\n");
      return kExitFailed;
    }
    if (!runUntil([&report] { return !report->isInProgress(); }, kReportLimitSeconds)) {
      fmt::print(stderr, "tidora: the report had no answer within {:g} s\n",
                 kReportLimitSeconds);
      return kExitFailed;
    }
    fmt::print("Report sent to {}\n", address->absoluteString());
  }
  return kExitDone;
}

// Fetches the ad as a slot does; the slot holds the ad or the error.
std::shared_ptr<AdsFetchSlot> fetchAd(const platform::Url& url) {
  const auto request = std::dynamic_pointer_cast<VZARequestPrivate>(VZARequest::request());
  const auto slot = std::make_shared<AdsFetchSlot>();
  const std::shared_ptr<VZAAdFetcher> fetcher = VZAAdFetcher::create(slot);
  fetcher->fetchFrom(url, std::nullopt, request);
  runUntil([&slot] { return slot->ended(); }, kAdFetchLimitSeconds);
  fetcher->reset();
  return slot;
}

// The page's part once the ad is fetched: load, taps, zig-zag and drawing.
int showAdPage(const AdsFetchSlot& slot, const std::vector<platform::ui::Point>& taps,
               const std::optional<std::string>& zigzagAnswer, const std::string& screenshotPath) {
  const double height = platform::DeviceProfile::current().screenHeight;
  auto window = std::make_shared<platform::ui::Window>(Rect::make(0, 0, 320, height));
  // The sample screen behind the ad: a transparent page lets it show through.
  window->setBackgroundColor(platform::ui::Color::hex(0xdce6f0));
  window->makeKeyAndVisible();
  const std::shared_ptr<VZAWebView> webView = VZAWebView::create(Rect::make(0, 0, 320, height));
  const auto delegate = AdsPageDelegate::create();
  const auto pageSlot = std::make_shared<AdsPageSlot>(
      VZANetworkUtilities::parameterValueForKey("slotname", *slot.adURL).value_or("page"));
  delegate->opener()->setAdController(pageSlot);
  const AdsPageWatch watch(*webView);
  webView->setDelegate(delegate);
  webView->setAdDebugDialog(slot.creativeNote);
  window->addSubview(webView);
  webView->loadHTMLString(*slot.ad, slot.adURL->absoluteString());
  const bool ended = runUntil([&] { return delegate->finished || delegate->failure; },
                              kPageLimitSeconds);
  // The page's last interceptions reach the main loop after its load.
  platform::RunLoop::main().runFor(0);
  if (!delegate->finished) {
    fmt::print(stderr, "tidora: the page failed to load: {}\n",
               delegate->failure.value_or(
                   ended ? "no reason given" : fmt::format("no end within {:g} s",
                                                           kPageLimitSeconds)));
    return kExitFailed;
  }
  fmt::print("Page loaded: {}\n", slot.adURL->absoluteString());

  for (const platform::ui::Point& point : taps) {
    const bool taken = window->tap(point);
    // What the tap set off in the page (a click handler, a navigation) shows once the engine
    // is done with it, however long a loaded machine takes.
    runUntil([&webView] { return !webView->hasWorkUnderWay(); }, kPageLimitSeconds);
    platform::RunLoop::main().runFor(0);
    fmt::print("Tap at {:g},{:g}: {}touched {}\n", point.x, point.y,
               taken ? "" : "nothing there to take it; ", webView->touched() ? "yes" : "no");
  }

  std::shared_ptr<platform::ui::AlertView> dialog;
  if (zigzagAnswer) {
    drawZigZag(*window, {100, std::min(100.0, height / 2)});
    const auto alerts = platform::ui::AlertView::visibleAlerts();
    if (alerts.empty()) {
      fmt::print(stderr, "tidora: the zig-zag opened no dialog\n");
      return kExitFailed;
    }
    dialog = alerts.back();
    fmt::print("Dialog: {}\n{}\n", dialog->title(), dialog->message());
    for (int i = 0; i < dialog->numberOfButtons(); ++i) {
      fmt::print("Button: {}\n", dialog->buttonTitleAtIndex(i).value_or("?"));
    }
  }
  delegate->reportPings();
  if (!screenshotPath.empty() && !drawWindow(*window, screenshotPath)) return kExitFailed;
  if (dialog) return answerDialog(*dialog, *zigzagAnswer);
  return kExitDone;
}

}  // namespace

int runAdsPage(const std::string& url, const std::vector<platform::ui::Point>& taps,
               const std::optional<std::string>& zigzagAnswer,
               const std::string& screenshotPath) {
  const std::optional<platform::Url> adURL = platform::Url::parse(url);
  if (!adURL) {
    fmt::print(stderr, "tidora: {} is not a URL\n", url);
    return kExitUsage;
  }
  const std::shared_ptr<AdsFetchSlot> slot = fetchAd(*adURL);
  platform::RunLoop& loop = platform::RunLoop::main();
  runUntil([&loop] { return loop.backgroundWorkInFlight() == 0; }, kCutShortLimitSeconds);
  if (!slot->ended()) {
    fmt::print(stderr, "tidora: the fetch failed: no ad and no error within {:g} s\n",
               kAdFetchLimitSeconds);
    return kExitFailed;
  }
  if (slot->error) {
    fmt::print(stderr, "tidora: the fetch failed: error {}: {}\n", slot->error->code,
               slot->error->localizedDescription());
    return kExitFailed;
  }
  VZAMRAIDInterceptor::allow();
  watchInterceptions();
  const int result = showAdPage(*slot, taps, zigzagAnswer, screenshotPath);
  VZAMRAIDInterceptor::setInterceptionObserver({});
  // Lines handed over before the watch ended are still printed.
  loop.runFor(0);
  for (const auto& alert : platform::ui::AlertView::visibleAlerts()) alert->cancel();
  return result;
}

int runAds(const std::string& screenshotPath, bool tap, bool close) {
  // A mediated answer may name the adapters that take their ads from the ads peer.
  registerPeerTestAdapters();
  startAppServices();

  RemoteSwitchConfigManager& switches = RemoteSwitchConfigManager::sharedSingleton();
  switches.checkUpdateRemoteSwitchConfig(true);
  runUntil([&switches] { return !switches.isCheckUpdateIng(); }, kFetchLimitSeconds);
  fmt::print("Storage-clean module (\"i.s.c\"): {}\n", storageCleanSwitchText());

  if (auto problem = fetchAdConfiguration()) {
    fmt::print(stderr, "tidora: the ad configuration could not be had: {}\n", *problem);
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
    fmt::print("Delegate: {}\n", !strip->isSettled()       ? std::string("no answer")
                                 : strip->failure().empty() ? std::string("adViewDidReceiveAd")
                                                            : "adView error: " + strip->failure());
  }
  printDecision(*screen);

  int result = kExitDone;
  if (screen->shown()) platform::RunLoop::main().runFor(BaseADViewController::kSlideDuration);
  if (!screenshotPath.empty() && !drawWindow(*window, screenshotPath)) result = kExitFailed;
  if ((tap || close) && !screen->shown()) {
    fmt::print(stderr, "tidora: no ad strip is shown to {}\n", tap ? "tap" : "close");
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

namespace {

// The banner's delegate of `tidora ads show`: prints each answer as it comes.
class AdsShowDelegate final : public VZABannerViewDelegate {
 public:
  // Called before each answer is printed, so what the slot did first shows first.
  std::function<void()> beforeAnswer;

  void adViewDidReceiveAd(VZABannerView&) override {
    if (beforeAnswer) beforeAnswer();
    ++answers;
    fmt::print("Delegate: adViewDidReceiveAd\n");
  }
  void adView(VZABannerView&, const VZARequestError& error) override {
    if (beforeAnswer) beforeAnswer();
    ++answers;
    failed = true;
    failure = fmt::format("error {}: {}", error.code, error.localizedDescription());
    fmt::print("Delegate: adView {}\n", failure);
  }

  // What a click on the ad set off.
  void adViewWillPresentScreen(VZABannerView&) override {
    fmt::print("Delegate: adViewWillPresentScreen\n");
  }
  void adViewWillDismissScreen(VZABannerView&) override {
    fmt::print("Delegate: adViewWillDismissScreen\n");
  }
  void adViewDidDismissScreen(VZABannerView&) override {
    fmt::print("Delegate: adViewDidDismissScreen\n");
  }
  void adViewWillLeaveApplication(VZABannerView&) override {
    fmt::print("Delegate: adViewWillLeaveApplication\n");
  }

  int answers = 0;
  bool failed = false;
  std::string failure;  // the last error, as the delegate heard it
};

void printAddress(std::string_view what, const std::optional<std::string>& address) {
  fmt::print("  {}: {}\n", what, address.value_or("none"));
}

// What the core script's constants set: the rich-media interceptor and the two user defaults.
void printKitSettings() {
  fmt::print("Rich-media interceptor: {}\n",
             VZAMRAIDInterceptor::isAllowed() ? "redirects" : "redirects off");
  printAddress("banner", VZAMRAIDInterceptor::bannerImplementationPath());
  printAddress("interstitial", VZAMRAIDInterceptor::interstitialImplementationPath());
  printAddress("expanded banner", VZAMRAIDInterceptor::expandedBannerImplementationPath());
  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  fmt::print("User defaults:\n");
  printAddress("bad_ad_report_path", defaults.stringForKey("bad_ad_report_path"));
  printAddress("as_domains", defaults.stringForKey("as_domains"));
}

// The core script's own commands ("setKitConstants", "fetchAdLink", "invalidRequest") sent by
// any other page, an ad's: the library ignores them, and the command says so, with the settings
// that stayed the core script's.
class ForeignCoreScriptCommands {
 public:
  ForeignCoreScriptCommands() {
    VZANotificationCenter& center = VZANotificationCenter::defaultCenter();
    for (const char* name : {"setKitConstants", "fetchAdLink", "invalidRequest"}) {
      tokens_.push_back(
          center.addObserver(name, nullptr, [this, name](const platform::Notification& n) {
            if (VZAJavaScriptController::sharedInstance()->isCoreScriptPage(n.object)) return;
            auto found = std::find_if(ignored_.begin(), ignored_.end(),
                                      [name](const auto& entry) { return entry.first == name; });
            if (found == ignored_.end()) {
              ignored_.emplace_back(name, 1);
            } else {
              ++found->second;
            }
          }));
    }
  }

  // Nothing when no other page sent them.
  void print() const {
    if (ignored_.empty()) return;
    for (const auto& [name, count] : ignored_) {
      fmt::print("Ignored from a page other than the core script's: {} ({} {})\n", name, count,
                 count == 1 ? "time" : "times");
    }
    printKitSettings();
  }

 private:
  std::vector<std::pair<std::string, int>> ignored_;  // in the order first heard
  std::vector<platform::ObserverToken> tokens_;
};

// Moves the clock the timers run on by `seconds`: the tests' virtual clock, or the offset clock
// the command put in.
void advanceClock(double seconds) {
  platform::Clock& clock = platform::Clock::current();
  if (auto* offset = dynamic_cast<platform::OffsetClock*>(&clock)) {
    offset->advance(seconds);
  } else if (auto* virtualClock = dynamic_cast<platform::VirtualClock*>(&clock)) {
    virtualClock->advance(seconds);
  }
}

}  // namespace

std::optional<AdsSearchColor> parseAdsSearchColor(std::string_view text, std::string* why) {
  const auto fail = [why](std::string reason) {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  const size_t equals = text.find('=');
  if (equals == std::string_view::npos) {
    return fail(fmt::format("\"{}\" is not NAME=#rrggbb", text));
  }
  const std::string_view name = text.substr(0, equals);
  const std::string_view colour = text.substr(equals + 1);
  if (std::ranges::find(kAdsSearchColorNames, name) == std::end(kAdsSearchColorNames)) {
    return fail(
        fmt::format("no colour is called \"{}\": NAME is one of background, gradientfrom, "
                    "gradientto, header, description, anchor, border",
                    name));
  }
  const auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  if (colour.size() != 7 || colour.front() != '#' ||
      !std::all_of(colour.begin() + 1, colour.end(), isHex)) {
    return fail(fmt::format("{}: \"{}\" is not a colour #rrggbb", name, colour));
  }
  return AdsSearchColor{std::string(name), static_cast<unsigned>(std::stoul(
                                               std::string(colour.substr(1)), nullptr, 16))};
}

namespace {

// Each parameter on a line of its own: "  KEY: VALUE", a text as it is, anything else as JSON.
void printParameters(const platform::Value::Dictionary& parameters) {
  for (const auto& [key, value] : parameters) {
    fmt::print("  {}: {}\n", key, value.asString().value_or(platform::toJson(value)));
  }
}

// The search request for `search`: its query, and each colour where its name puts it (the two
// gradient ends together, since the background is either solid or a gradient).
std::shared_ptr<VZASearchRequest> searchRequestFor(const AdsSearch& search) {
  const std::shared_ptr<VZASearchRequest> request = VZASearchRequest::create();
  request->setQuery(search.query);
  std::optional<platform::ui::Color> gradientFrom;
  std::optional<platform::ui::Color> gradientTo;
  for (const AdsSearchColor& named : search.colors) {
    const platform::ui::Color color = platform::ui::Color::hex(named.rgb);
    if (named.name == "background") request->setBackgroundSolid(color);
    if (named.name == "gradientfrom") gradientFrom = color;
    if (named.name == "gradientto") gradientTo = color;
    if (named.name == "header") request->setHeaderColor(color);
    if (named.name == "description") request->setDescriptionTextColor(color);
    if (named.name == "anchor") request->setAnchorTextColor(color);
    if (named.name == "border") request->setBorderColor(color);
  }
  if (gradientFrom || gradientTo) request->setBackgroundGradientFrom(gradientFrom, gradientTo);
  return request;
}

}  // namespace

int runAdsShow(const std::string& slot, int reloads, const std::string& screenshotDir,
               AdsShowAction action, const std::string& splashImage,
               const std::optional<AdsSearch>& search) {
  // A mediated answer may name the adapters that take their ads from the ads peer.
  registerPeerTestAdapters();
  std::shared_ptr<platform::ui::Image> image;
  if (action == AdsShowAction::kSplash) {
    std::string error;
    image = platform::ui::Image::withContentsOfFile(splashImage, &error);
    if (!image) {
      return failWith(fmt::format("the splash image {} cannot be used: {}", splashImage, error));
    }
  }
  // The folder is made as every other command's PNG folder is; one that cannot be made ends the
  // run before anything is shown.
  if (!screenshotDir.empty() && !makePngFolder(screenshotDir)) return kExitFailed;
  startAppServices();
  // The reload ticks are reached by moving the clock, not by waiting for them.
  if (!platform::Clock::current().isVirtual() &&
      !dynamic_cast<platform::OffsetClock*>(&platform::Clock::current())) {
    platform::Clock::install(std::make_shared<platform::OffsetClock>());
  }

  const double height = platform::DeviceProfile::current().screenHeight;
  auto window = std::make_shared<platform::ui::Window>(Rect::make(0, 0, 320, height));
  const auto screen = AdSampleScreen::showIn(*window);
  fmt::print("Slot: {}\n", slot);
  // Each drawing of a step after the ads: "ads-show-<step>.png".
  DrawStep drawStep = [&](std::string_view step, platform::ui::View& view) {
    if (screenshotDir.empty()) return true;
    return drawWindow(view, fmt::format("{}/ads-show-{}.png", screenshotDir, step));
  };
  if (action == AdsShowAction::kInterstitial) {
    const int shown = showInterstitial(*window, *screen, slot, drawStep);
    finishAppServices();
    return shown;
  }
  if (action == AdsShowAction::kSplash || action == AdsShowAction::kSwipe) {
    // "<slot>-<step>.png", so the drawings of several slots share a folder.
    drawStep = [&, prefix = fileNamePart(slot)](std::string_view step, platform::ui::View& view) {
      if (screenshotDir.empty()) return true;
      return drawWindow(view, fmt::format("{}/{}-{}.png", screenshotDir, prefix, step));
    };
  }
  if (action == AdsShowAction::kSplash) {
    const int shown = showSplash(window, *screen, slot, std::move(image), drawStep);
    finishAppServices();
    return shown;
  }
  std::shared_ptr<ZODSwipeableBannerView> swipeable;
  const auto swipe = std::make_shared<AdsSwipeDelegate>();
  if (action == AdsShowAction::kSwipe) {
    swipeable = ZODSwipeableBannerView::create(sampleBannerFrame(*screen));
    swipeable->setSwipeDelegate(swipe);
  }
  std::shared_ptr<VZABannerView> searchBanner;
  if (search) searchBanner = VZASearchBannerView::create(sampleBannerFrame(*screen));
  const std::shared_ptr<VZABannerView> banner =
      placeSampleBanner(*screen, swipeable ? swipeable : searchBanner);
  const auto delegate = std::make_shared<AdsShowDelegate>();
  banner->setAdUnitID(slot);
  banner->setDelegate(delegate);
  const ForeignCoreScriptCommands foreignCommands;

  SlotWatch watch(banner);
  delegate->beforeAnswer = [&watch, &banner] {
    watch.look();
    if (const std::shared_ptr<VZAObjectPrivate> slot = banner->objectPrivate()) {
      printMediatedNetworks(*slot, watch.takeMediationPingUrls());
    }
  };
  int result = kExitDone;
  const auto draw = [&](int index) {
    if (screenshotDir.empty()) return;
    const std::string path = fmt::format("{}/ads-show-{}.png", screenshotDir, index);
    if (!drawWindow(*window, path)) result = kExitFailed;
  };
  // Runs until the delegate heard `answers` answers and the pings started have ended.
  const auto settle = [&](int answers) {
    const bool answered =
        runUntil([&] { return watch.look(), delegate->answers >= answers; }, kAdLimitSeconds);
    runUntil([&] { return watch.look(), watch.pingsEnded() && watch.mediatedViewLoaded(); },
             kTapLimitSeconds);
    if (!answered) fmt::print("Delegate: no answer within {:g} s\n", kAdLimitSeconds);
    return answered;
  };

  std::shared_ptr<VZARequest> request = VZARequest::request();
  if (search) {
    request = searchRequestFor(*search)->request();
    fmt::print("Search style:\n");
    printParameters(request->additionalParameters().value_or(platform::Value::Dictionary()));
  }
  banner->loadRequest(request);
  bool answered = settle(1);
  draw(0);
  for (int tick = 1; tick <= reloads && answered; ++tick) {
    const std::shared_ptr<VZAObjectPrivate> objectPrivate = banner->objectPrivate();
    if (!objectPrivate || !objectPrivate->isReloadTimerArmed()) {
      fmt::print("Reload {}: no reload is due (no refresh rate)\n", tick);
      break;
    }
    fmt::print("Reload {}: the clock moved {:g} s\n", tick, objectPrivate->reloadSeconds());
    advanceClock(objectPrivate->reloadSeconds());
    answered = settle(tick + 1);
    draw(tick);
  }
  if (!answered) {
    fmt::print(stderr, "tidora: the banner had no answer within {:g} s\n", kAdLimitSeconds);
    result = kExitFailed;
  } else if (delegate->failed) {
    fmt::print(stderr, "tidora: the banner got no ad: {}\n", delegate->failure);
    result = kExitFailed;
  } else if (result == kExitDone &&
             (action == AdsShowAction::kTap || action == AdsShowAction::kExpand)) {
    const std::shared_ptr<VZAObjectPrivate> objectPrivate = banner->objectPrivate();
    result = objectPrivate ? tapBanner(*window, *screen, *objectPrivate, objectPrivate->webView(),
                                       watch, drawStep, action == AdsShowAction::kExpand)
                           : failWith("the banner has no slot to tap");
  } else if (result == kExitDone && action == AdsShowAction::kSwipe) {
    const std::shared_ptr<VZAObjectPrivate> objectPrivate = banner->objectPrivate();
    result = objectPrivate ? swipeBanner(*window, *banner, *objectPrivate, *swipe, drawStep)
                           : failWith("the banner has no slot to swipe");
  }
  foreignCommands.print();
  if (swipeable) swipeable->setSwipeDelegate({});
  banner->setDelegate({});
  delegate->beforeAnswer = nullptr;
  banner->removeFromSuperview();
  finishAppServices();
  return result;
}

namespace {

// The command the page sends once it has run everything asked of it before.
constexpr std::string_view kScriptMark = "tidoraAdsScriptMark";

// A slot as the core script's controller meets it, standing in for a banner of the given slot
// name: a default request's parameters with "slotname" and the request id, and whatever the
// controller told it.
class AdsScriptSlot : public VZAJavaScriptControllerDelegate {
 public:
  AdsScriptSlot(std::string name, std::string scriptURL)
      : name_(std::move(name)), scriptURL_(std::move(scriptURL)) {}

  std::string jsBuildAdURL() override { return scriptURL_; }
  std::optional<platform::Value::Dictionary> requestParameters() override {
    // Asked for when the script is ready, as a slot's are: the sequence number is that moment's.
    platform::Value::Dictionary parameters = VZARequest::request()->parameters();
    // A slot without an ad unit id sends none, as a slot does.
    if (!name_.empty()) parameters["slotname"] = name_;
    parameters["request_id"] = requestId;
    return parameters;
  }
  void setRequestId(const std::string& id) override { requestId = id; }
  void fetchAdLink(const platform::Notification& notification) override {
    outcome = "fetchAdLink";
    if (const auto* parameters = notification.userInfo.dictionaryPtr()) answer = *parameters;
  }
  void invalidJavaScriptRequest() override { outcome = "invalidRequest"; }
  void failedJavaScriptFile() override { failed = true; }

  std::string name() const { return name_.empty() ? "(no name)" : name_; }
  bool ended() const { return failed || !outcome.empty(); }

  std::string requestId;
  std::string outcome;  // the answer's name; empty while none came
  platform::Value::Dictionary answer;
  bool failed = false;

 private:
  std::string name_;
  std::string scriptURL_;
};

// What the script posted that the slots do not keep: the parameters of each "invalidRequest"
// by request id, the last "setKitConstants", and whether the mark came.
struct AdsScriptWatch {
  std::map<std::string, platform::Value::Dictionary> invalidRequests;
  std::optional<platform::Value::Dictionary> kitConstants;
  bool marked = false;
  std::vector<platform::ObserverToken> tokens;

  AdsScriptWatch() {
    VZANotificationCenter& center = VZANotificationCenter::defaultCenter();
    // The controller takes answers and constants from its own pages alone; so does the listing.
    tokens.push_back(center.addObserver("invalidRequest", nullptr, [this](const auto& n) {
      if (!VZAJavaScriptController::sharedInstance()->isCoreScriptPage(n.object)) return;
      const platform::Value::Dictionary parameters = parametersOf(n);
      const auto id = parameters.find("request_id");
      invalidRequests[id == parameters.end() ? "" : id->second.asString().value_or("")] =
          parameters;
    }));
    tokens.push_back(center.addObserver("setKitConstants", nullptr, [this](const auto& n) {
      if (!VZAJavaScriptController::sharedInstance()->isCoreScriptPage(n.object)) return;
      kitConstants = parametersOf(n);
    }));
    tokens.push_back(center.addObserver(std::string(kScriptMark), nullptr,
                                        [this](const auto&) { marked = true; }));
  }
  static platform::Value::Dictionary parametersOf(const platform::Notification& notification) {
    const auto* parameters = notification.userInfo.dictionaryPtr();
    return parameters ? *parameters : platform::Value::Dictionary{};
  }
};

// Waits until the page has run everything asked of it so far, and its answers have been
// posted: a command of its own, run after the others, answers through a new frame as the
// script does. False when the page has gone or the mark did not come in time.
bool waitForThePage(VZAJavaScriptController& controller, const AdsScriptWatch& watch,
                    double seconds) {
  if (!controller.buildAdWebView()) return false;
  controller.runCommandOnWebView(
      fmt::format("(function(){{var f=document.createElement('iframe');f.style.display='none';"
                  "f.src='vmsg://tidora/{}';(document.body||document.documentElement)"
                  ".appendChild(f);}})();",
                  kScriptMark));
  return runUntil([&watch] { return watch.marked; }, seconds);
}

}  // namespace

int runAdsScript(const std::vector<std::string>& slotNames, double waitSeconds) {
  const std::optional<std::string> scriptURL =
      platform::HostRoles::shared().url("adsmedia", "vz-base-v17.js");
  if (!scriptURL) {
    fmt::print(stderr, "tidora: the \"adsmedia\" host role has no address\n");
    return kExitFailed;
  }
  // The network watch's first report, so that "net" shows as a running app sends it.
  VZANetworkChecker& checker = VZANetworkChecker::sharedChecker();
  runUntil([&checker] { return checker.changeCount() > 0; }, 1.0);

  AdsScriptWatch watch;
  std::vector<std::shared_ptr<AdsScriptSlot>> slots;
  std::shared_ptr<VZAJavaScriptController> controller = VZAJavaScriptController::sharedInstance();
  fmt::print("Core script: {}\n", *scriptURL);
  for (const std::string& name : slotNames) {
    slots.push_back(std::make_shared<AdsScriptSlot>(name, *scriptURL));
    controller->executeJavaScriptFileFromURL(*scriptURL, slots.back());
  }
  const auto allEnded = [&slots] {
    return std::all_of(slots.begin(), slots.end(), [](const auto& slot) { return slot->ended(); });
  };
  runUntil(allEnded, waitSeconds);

  std::optional<std::string> reason;
  for (const std::shared_ptr<AdsScriptSlot>& slot : slots) {
    const std::string id = slot->requestId.empty() ? "none" : slot->requestId;
    if (slot->failed) {
      fmt::print("Slot {}: id {}, failed: no core script could be had, or its page failed\n",
                 slot->name(), id);
      if (!reason) reason = fmt::format("slot {} failed: no core script ran", slot->name());
    } else if (slot->outcome.empty()) {
      fmt::print("Slot {}: id {}, no answer\n", slot->name(), id);
      if (!reason) {
        reason = fmt::format("slot {} had no answer within {:g} s", slot->name(), waitSeconds);
      }
    } else {
      fmt::print("Slot {}: id {}, {}\n", slot->name(), id, slot->outcome);
      const auto invalid = watch.invalidRequests.find(slot->requestId);
      printParameters(slot->outcome == "fetchAdLink"           ? slot->answer
                      : invalid != watch.invalidRequests.end() ? invalid->second
                                                               : platform::Value::Dictionary{});
    }
  }

  if (!reason) {
    // The constants are asked for after the build commands; the page answers them first.
    const bool pageDone = waitForThePage(*controller, watch, waitSeconds);
    if (watch.kitConstants) {
      fmt::print("Kit constants:\n");
      printParameters(*watch.kitConstants);
    } else if (!pageDone) {
      fmt::print("Kit constants: none came; the page did not finish within {:g} s\n", waitSeconds);
    } else {
      fmt::print(
          "Kit constants: none came (a stored script run after a failed download is not asked "
          "for them)\n");
    }
    printKitSettings();
  }

  for (const std::shared_ptr<AdsScriptSlot>& slot : slots) controller->forgetDelegate(slot.get());
  controller.reset();
  VZAJavaScriptController::clear();
  VZASharedStatistics::sharedInstance().synchronize();
  if (reason) {
    fmt::print(stderr, "tidora: {}\n", *reason);
    return kExitFailed;
  }
  return kExitDone;
}

}  // namespace tidora::app
