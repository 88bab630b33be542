// What the `tidora ads` sub-commands share: the waits, the banner slot's watch, the sample
// screen's banner, following what a tap opened, the fetcher's and a ping's stand-in delegates.
// They live in a namespace of their own, which each sub-command's entry point opens for itself:
// the library's files are compiled in batches, where another command's helpers of the same name
// would otherwise meet these.
#pragma once

#include <fmt/core.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/AdSampleScreen.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/net/Url.h"
#include "platform/ui/MailComposeViewController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "sdk/ads/VZAAdFetcher.h"
#include "sdk/ads/VZABannerView.h"
#include "sdk/ads/VZABrowserController.h"
#include "sdk/ads/VZAClickTracker.h"
#include "sdk/ads/VZAClickTrackerCollection.h"
#include "sdk/ads/VZAObjectPrivate.h"
#include "sdk/ads/VZAViewController.h"
#include "sdk/ads/VZAWebAppViewController.h"
#include "sdk/ads/VZAWebView.h"

namespace tidora::app::ads {

using platform::ui::Rect;

// How long each network step may take. An own ad page may take its 30 s to load.
inline constexpr double kFetchLimitSeconds = 20;
inline constexpr double kAdLimitSeconds = 40;
inline constexpr double kTapLimitSeconds = 5;
// The ad and its overlay each may take the transport's 60 s; they run side by side.
inline constexpr double kAdFetchLimitSeconds = 75;
// A transfer cut short ends within about a second.
inline constexpr double kCutShortLimitSeconds = 5;

bool runUntil(const std::function<bool()>& done, double seconds);

std::string slotStateText(int state);

// The address of `text` without its query and fragment.
std::string_view withoutQuery(std::string_view text);

// Whether `url` is one of the waterfall's own pings for `slot`'s configuration (its impression,
// click and no-fill templates, the networks' own impression ones, or the default ones), rather
// than a ping of the ad a network showed, which goes out while the slot mediates too. A template
// is matched by its address without the query, where the placeholders sit.
bool isWaterfallPing(const VZAObjectPrivate& slot, const platform::Url& url);

// How a ping ended, by its tracker's own verdict: a redirect to another scheme has arrived though
// the download it stopped kept no status, so the status alone cannot tell.
struct PingVerdict {
  bool reached = false;
  // The HTTP status the ping's download kept; 0 when it kept none.
  int status = 0;

  // "reached", or "failed: " and why.
  std::string text() const;
};

PingVerdict pingVerdict(const VZAClickTracker& tracker, bool reached);

// Keeps the verdict of each ping of the library's collection that ends while it lives, for a
// command that lists its pings' ends later. A ping leaves the collection, and lets go of its
// download, soon after it ended, so the verdict is taken as it ends. Replaces the collection's
// observer while it lives: not beside a SlotWatch.
class PingVerdicts {
 public:
  PingVerdicts();
  ~PingVerdicts();
  PingVerdicts(const PingVerdicts&) = delete;
  PingVerdicts& operator=(const PingVerdicts&) = delete;

  // The verdict on `tracker`, nullopt while it runs. The caller holds the tracker, so that
  // another ping cannot take its place meanwhile.
  std::optional<PingVerdict> of(const VZAClickTracker& tracker) const;

 private:
  VZAClickTrackerCollection::Observer previous_;
  std::vector<std::pair<const VZAClickTracker*, PingVerdict>> verdicts_;
};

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
         [this](const VZAClickTracker& tracker, bool reached,
                const std::optional<platform::Error>&) { ended(tracker, reached); }});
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
      platform::print("Slot state: {}\n", slotStateText(lastState_));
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
          platform::print("Ad URL: none (the mediated network's view, {:g}x{:g} at {:g},{:g})\n",
                          frame.size.width, frame.size.height, frame.origin.x, frame.origin.y);
        } else {
          platform::print("Ad URL: {}\n", url.empty() ? "none" : url);
        }
      }
    }
    // In the order the pings started.
    while (!pings_.empty() && !pings_.front().end.empty()) {
      platform::print("{} {}\n", pings_.front().line, pings_.front().end);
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

  void ended(const VZAClickTracker& tracker, bool reached) {
    for (Ping& ping : pings_) {
      if (ping.tracker != &tracker) continue;
      ping.end = pingVerdict(tracker, reached).text();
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
std::vector<std::string> commaEntries(const std::string& text);

// The decoded value of `key` in `url`'s query; nullopt when absent or not decodable.
std::optional<std::string> pingField(std::string_view key, const platform::Url& url);

// After a mediated answer: each network the waterfall asked, in the configuration's order, with
// the exit code and the duration it ended with. They come from the last of `pingUrls` that
// carries exit codes ("xec", with "adt"), since pinging an impression or no fill clears the
// slot's statistics; when the configuration pinged nothing, from the statistics themselves.
// Nothing when the slot did not mediate.
void printMediatedNetworks(VZAObjectPrivate& slot, const std::vector<platform::Url>& pingUrls);

// Where the app's strip sits on `screen`: right above the bottom bar, 50 points high.
Rect sampleBannerFrame(AdSampleScreen& screen);

// A banner (by default a plain one) where the app's strip sits on `screen`, in front of the
// screen's own strip, presenting from the screen.
std::shared_ptr<VZABannerView> placeSampleBanner(AdSampleScreen& screen,
                                                 std::shared_ptr<VZABannerView> banner = nullptr);

// Moves `banner` so that it stands on `screen`'s bottom bar, centred, whatever size the server
// gave it (a banner grows from its top left).
void standOnBottomBar(AdSampleScreen& screen, VZABannerView& banner);

bool drawWindow(platform::ui::View& view, const std::string& path);

// How long a page opened over the app (the in-app browser's, a web app's) may take to load from
// the ad's server.
inline constexpr double kOpenedPageLimitSeconds = 20;

// Draws `view` (the window, or a screen the window no longer shows) at a named step of the run
// (the browser, the web app, ...); false when the drawing could not be written (the reason is
// printed).
using DrawStep = std::function<bool(std::string_view step, platform::ui::View& view)>;

int failWith(const std::string& why);

// An ad error as the command's own lines tell it: "error N: " and the library's text, except for
// code 0, whose text (kept for the delegate's lines) sends a developer to a tool's console this
// program has none of; every code-0 failure a command meets is the ad server refusing the
// request.
std::string adErrorInPlainWords(const VZARequestError& error);

// What became of a transfer of the ads library at `url`, for a command's line: "the ad server at
// URL " and what its host did ("did not answer in time", "answered with status 500", ...), from
// the error its connection ended with and the status that had come (0 or less: none). An error
// of another kind than the URL-loading system's (a file that could not be written) is said as
// readableError says it.
std::string transferFailureInWords(std::string_view url,
                                   const std::optional<platform::Error>& error, int status);

// The screen presented last over `screen`: the top of its chain of presented screens.
std::shared_ptr<platform::ui::ViewController> topPresented(
    const platform::ui::ViewController& screen);

// A finger's tap on the middle of what shows of `view`.
bool tapShownView(platform::ui::Window& window, const platform::ui::View& view);

// Runs until nothing is presented over `screen` any more and the dismissal's transition is over,
// so a drawing shows the screen alone.
bool waitForDismissal(platform::ui::ViewController& screen, SlotWatch& watch);

// Runs until the full-screen controller has come up (its transition ended) and its page has
// loaded, then until the pings started meanwhile have ended.
bool waitForFullScreen(const VZAViewController& controller,
                       const std::function<std::shared_ptr<VZAWebView>()>& pageOf,
                       SlotWatch& watch);

// The in-app browser a click opened: its page's address, drawn, then closed with Done.
int followBrowser(platform::ui::Window& window, platform::ui::ViewController& screen,
                  VZABrowserController& browser, SlotWatch& watch, const DrawStep& draw);

// A full-screen web app a click opened, or the banner's own page expanded: drawn, then closed by
// its close button. An expanded page goes back to `bannerPlace`, where it was.
int followWebApp(platform::ui::Window& window, platform::ui::ViewController& screen,
                 VZAWebAppViewController& webApp, const std::shared_ptr<VZAWebView>& bannerPage,
                 const std::shared_ptr<platform::ui::View>& bannerPlace, SlotWatch& watch,
                 const DrawStep& draw);

// The mail composer a mailto: link opened: its recipients and subject, then cancelled.
int followMailComposer(platform::ui::ViewController& screen,
                       platform::ui::MailComposeViewController& composer, SlotWatch& watch);

// Taps the link of the ad `slot` shows in `page`, its web view, as a person would, once the slot
// has shown it long enough for a tap to count as a click, and follows what the click opens over
// `screen`: the in-app browser, a web app, the expanded ad, the mail composer, or another app
// (the address the app was left for). The click's pings are printed as they end. With
// `expandOnly`, anything but an expansion is a failure.
int tapBanner(platform::ui::Window& window, platform::ui::ViewController& screen,
              VZAObjectPrivate& slot, const std::shared_ptr<VZAWebView>& page, SlotWatch& watch,
              const DrawStep& draw, bool expandOnly);

// The slot of `tidora ads fetch`: prints what it is told, one line each, and keeps the end.
class AdsFetchSlot final : public VZAAdFetcherDelegate {
 public:
  std::optional<std::string> overlay;
  std::optional<platform::Url> overlayURL;
  std::optional<std::string> ad;
  std::optional<platform::Url> adURL;
  std::optional<VZARequestError> error;
  // How the ad's own transfer failed, for the error's words: the fetcher's lastLoadFailure once
  // the fetch ended.
  std::optional<VZAAdFetcher::LoadFailure> loadFailure;
  // Every tracking URL the responses named, in order: the slot pings them when its ad shows.
  std::vector<platform::Url> trackingURLs;
  // The creative note the response carried, for the web view's dialog.
  std::optional<std::string> creativeNote;

  bool ended() const { return ad.has_value() || error.has_value(); }
  // The error as a command's line says it: for a failed transfer of the ad at `url` (as the
  // fetcher's lastLoadFailure kept it in loadFailure), where and what the host did instead of the
  // library's text; else as adErrorInPlainWords says it.
  std::string errorInPlainWords(std::string_view url) const;

  void addTrackingURLs(const std::vector<platform::Url>& urls) override {
    platform::print("Tracking URLs: {}\n", listText(urls));
    trackingURLs.insert(trackingURLs.end(), urls.begin(), urls.end());
  }
  void addManualTrackingURLs(const std::vector<platform::Url>& urls) override {
    platform::print("Manual tracking URLs: {}\n", listText(urls));
  }
  void addClickTrackingURLs(const std::vector<platform::Url>& urls) override {
    platform::print("Click tracking URLs: {}\n", listText(urls));
  }
  void setRequestedOrientation(int orientation) override {
    static constexpr const char* kNames[] = {"none", "any", "portrait", "landscape"};
    platform::print("Requested orientation: {} ({})\n", orientation,
                    orientation >= 0 && orientation <= 3 ? kNames[orientation] : "?");
  }
  void setRefreshRate(double seconds) override {
    platform::print("Refresh rate: {:g} s\n", seconds);
  }
  void setIsMediating(bool value) override {
    mediating_ = value;
    platform::print("Mediating: {}\n", value ? "yes" : "no");
  }
  bool isMediating() const override { return mediating_; }
  void setAdDebugDialog(const std::optional<std::string>& note) override {
    creativeNote = note;
    platform::print("Creative note: {}\n", note.value_or("none"));
  }
  void setNewAdSize(platform::ui::Size size) override {
    platform::print("Ad size: {:g}x{:g}\n", size.width, size.height);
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
    platform::print("Scrolling and activation overlay disabled: {}\n", disabled ? "yes" : "no");
  }

 private:
  static std::string listText(const std::vector<platform::Url>& urls) {
    std::string text;
    for (const platform::Url& url : urls) text += (text.empty() ? "" : " ") + url.absoluteString();
    return text.empty() ? "none" : text;
  }

  bool mediating_ = false;
};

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
inline constexpr double kClickPingLimitSeconds = 75;

void printAddress(std::string_view what, const std::optional<std::string>& address);

// What the core script's constants set: the rich-media interceptor and the two user defaults.
void printKitSettings();

// Each parameter on a line of its own: "  KEY: VALUE", a text as it is, anything else as JSON.
void printParameters(const platform::Value::Dictionary& parameters);

}  // namespace tidora::app::ads
