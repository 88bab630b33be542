// `tidora ads page URL [--tap X,Y]... [--zigzag [--copy|--report]] [--screenshot FILE]`: the
// ad at URL shown as a slot shows it: fetched through the fetcher, loaded with its final address
// into the library's web view over a sample window, with the rich-media interceptor on and the
// library's web-view delegate judging the page for a stand-in slot. It prints each navigation
// with its decision, each command with what it did, each reply into the page, where each ping
// ended, each "mraid.js" the interceptor answered, and whether the web view counts a tap as a
// person's; the zig-zag opens the creative-information dialog, which is answered as the user
// chooses.

#include <fmt/core.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/AdsCommandSupport.h"
#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "app/Preflight.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SecretMask.h"
#include "platform/foundation/SystemLog.h"
#include "platform/net/Url.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/SoundSink.h"
#include "platform/ui/Window.h"
#include "sdk/ads/VZAAdFetcher.h"
#include "sdk/ads/VZABadAdUtil.h"
#include "sdk/ads/VZAClickTracker.h"
#include "sdk/ads/VZAClickTrackerCollection.h"
#include "sdk/ads/VZAMRAIDInterceptor.h"
#include "sdk/ads/VZANetworkUtilities.h"
#include "sdk/ads/VZANotification.h"
#include "sdk/ads/VZANotificationCenter.h"
#include "sdk/ads/VZAOpener.h"
#include "sdk/ads/VZARequest.h"
#include "sdk/ads/VZASlotStatistics.h"
#include "sdk/ads/VZAWebView.h"
#include "sdk/ads/VZAWebViewDelegate.h"

namespace tidora::app {

namespace ads {
namespace {

// A page may take the transport's minute to load, and then some for its scripts.
constexpr double kPageLimitSeconds = 75;

// A report may take the transport's minute, and then some for its answer.
constexpr double kReportLimitSeconds = 75;

const char* navigationTypeName(platform::ui::WebViewNavigationType type) {
  using platform::ui::WebViewNavigationType;
  switch (type) {
    case WebViewNavigationType::LinkClicked:
      return "link clicked";
    case WebViewNavigationType::FormSubmitted:
      return "form submitted";
    case WebViewNavigationType::BackForward:
      return "back or forward";
    case WebViewNavigationType::Reload:
      return "reload";
    case WebViewNavigationType::FormResubmitted:
      return "form resubmitted";
    case WebViewNavigationType::Other:
      break;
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
    platform::print("Navigation: {} ({})\n", platform::maskSecrets(request.url),
                    navigationTypeName(type));
    const bool allowed = VZAWebViewDelegate::shouldStartLoadWithRequest(webView, request, type);
    const bool clicked = type == platform::ui::WebViewNavigationType::LinkClicked;
    if (allowed && clicked) {
      platform::print("Decision: {}: left to the slot's opener, the ad stays\n",
                      platform::maskSecrets(request.url));
      return false;
    }
    platform::print("Decision: {}: {}\n", platform::maskSecrets(request.url),
                    allowed ? "allowed" : "refused");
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

  // Waits for the pings the commands started and tells where each got, as `verdicts` kept the
  // trackers' own judgement. The library lets go of a ping on the turn after it ended, so its
  // download is held here to be read.
  void reportPings(const PingVerdicts& verdicts) {
    const VZAClickTrackerCollection& collection = VZAClickTrackerCollection::sharedInstance();
    const auto verdictOf = [&verdicts](const Ping& ping) { return verdicts.of(*ping.tracker); };
    // A ping stopped from outside leaves without a verdict.
    const auto over = [&](const Ping& ping) {
      return verdictOf(ping) || !collection.trackers().contains(ping.tracker);
    };
    runUntil([&] { return std::all_of(pings_.begin(), pings_.end(), over); },
             kClickPingLimitSeconds);
    for (const Ping& ping : pings_) {
      const std::optional<PingVerdict> verdict = verdictOf(ping);
      const auto reached = ping.download ? ping.download->httpDestinationURL() : std::nullopt;
      if (!verdict) {
        platform::print("Ping to {}: no end within {:g} s\n", platform::maskSecrets(ping.address),
                        kClickPingLimitSeconds);
      } else if (!verdict->reached) {
        platform::print("Ping to {} {}\n", platform::maskSecrets(ping.address), verdict->text());
      } else if (verdict->status == 0) {
        // Stopped at a redirect to another scheme: what comes after is an app's, not a server's.
        platform::print("Ping ended: {} (sent on to another scheme)\n",
                        reached ? reached->absoluteString() : ping.address);
      } else {
        platform::print("Ping ended: {} (HTTP {})\n",
                        platform::maskSecrets(reached ? reached->absoluteString() : ping.address),
                        verdict->status);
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
    platform::print("Command: {} {}\n", name, platform::toJson(parameters));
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
      for (const std::string& line : logged) platform::print("  logged: {}\n", line);
    } else if (name == "click" || name == "httpTrack") {
      tellNewPings(trackersBefore);
    } else if (name == "vibrate") {
      const auto sounds = platform::ui::SoundSink::shared().log();
      const bool vibrated = sounds.size() > soundsBefore &&
                            sounds.back().kind == platform::ui::SoundEvent::Kind::Vibration;
      platform::print("  {}\n", vibrated ? "vibrated" : "no vibration");
    } else if (name == "touch") {
      const int x = intForKey("tx", parameters);
      const int y = intForKey("ty", parameters);
      const int duration = intForKey("td", parameters);
      if (x == -1 || y == -1 || duration == -1) {
        platform::print("  touch record unchanged: a value is missing\n");
      } else {
        platform::print("  touch recorded: {},{} for {}\n", x, y, duration);
      }
    } else if (name == "close" || name == "customClose" || name == "appEvent") {
      platform::print("  nothing: the page has no full-screen controller or publisher to tell\n");
    } else if (!isTableCommand(name)) {
      platform::print("  posted for its observers on a later turn\n");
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
    if (trackers.size() == before.size()) platform::print("  nothing pinged\n");
    for (const std::shared_ptr<VZAClickTracker>& tracker : trackers) {
      if (before.contains(tracker)) continue;
      const auto address = tracker->trackingURL();
      Ping ping{tracker, tracker->tracker(), address ? address->absoluteString() : "no address"};
      platform::print("  pinging {}\n", platform::maskSecrets(ping.address));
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
      std::string line =
          fmt::format("  opener asked: {} {}", request.entry, platform::maskSecrets(request.url));
      if (request.supportedOrientations) {
        line += fmt::format(" (orientations {})", request.supportedOrientations);
      }
      if (request.parameters) line += " " + platform::toJson(*request.parameters);
      platform::print("{}\n", line);
    });
    VZANotificationCenter::setJSNotificationObserver(
        [](const std::string& script, platform::ui::WebView&) {
          platform::print("  reply: {}\n", script);
        });
    posted_ = VZANotificationCenter::defaultCenter().addObserver(
        "", &webView, [](const platform::Notification& note) {
          if (note.name == "didReceiveWebAction") return;
          platform::print("Posted: {}{}\n", note.name,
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
    std::string line =
        fmt::format("Interception: page {} script {} {}\n", seen.page,
                    seen.scriptAddress.empty() ? "none" : seen.scriptAddress, seen.outcome);
    platform::RunLoop::main().post([line = std::move(line)] { platform::print("{}", line); });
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
    platform::print(stderr, "tidora: the dialog has no \"{}\" button\n", button);
    return kExitFailed;
  }
  alert.answer(index);
  platform::print("Answered: {}\n", button);
  if (button == "Copy") {
    // The dialog copies its text without a word when the pasteboard cannot take it.
    const std::string pasteboardFailure = platform::Pasteboard::lastFailure();
    const std::optional<std::string> copied = platform::Pasteboard::general()->string();
    platform::print("Pasteboard: {}\n", copied.value_or("(nothing)"));
    if (copied != alert.message()) {
      platform::print(stderr, "tidora: the dialog's text was not copied: {}\n",
                      pasteboardFailure.empty()
                          ? "the general pasteboard does not hold it"
                          : "the general pasteboard cannot be written: " + pasteboardFailure);
      return kExitFailed;
    }
  } else if (button == "Report") {
    VZABadAdUtil& reporter = VZABadAdUtil::sharedInstance();
    const auto address = reporter.badAdURL();
    const std::shared_ptr<VZAURLConnection> report = reporter.connection();
    if (!address || !report) {
      platform::print(stderr, "tidora: the report has no address to go to\n");
      return kExitFailed;
    }
    if (!runUntil([&report] { return !report->isInProgress(); }, kReportLimitSeconds)) {
      platform::print(stderr, "tidora: the report had no answer within {:g} s\n",
                      kReportLimitSeconds);
      return kExitFailed;
    }
    platform::print("Report sent to {}\n", platform::maskSecrets(address->absoluteString()));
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
  slot->loadFailure = fetcher->lastLoadFailure();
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
  const PingVerdicts verdicts;
  webView->setDelegate(delegate);
  webView->setAdDebugDialog(slot.creativeNote);
  window->addSubview(webView);
  webView->loadHTMLString(*slot.ad, slot.adURL->absoluteString());
  const bool ended =
      runUntil([&] { return delegate->finished || delegate->failure; }, kPageLimitSeconds);
  // The page's last interceptions reach the main loop after its load.
  platform::RunLoop::main().runFor(0);
  if (!delegate->finished) {
    platform::print(
        stderr, "tidora: the page failed to load: {}\n",
        delegate->failure.value_or(ended ? "no reason given"
                                         : fmt::format("no end within {:g} s", kPageLimitSeconds)));
    return kExitFailed;
  }
  platform::print("Page loaded: {}\n", platform::maskSecrets(slot.adURL->absoluteString()));

  for (const platform::ui::Point& point : taps) {
    const bool taken = window->tap(point);
    // What the tap set off in the page (a click handler, a navigation) shows once the engine
    // is done with it, however long a loaded machine takes.
    runUntil([&webView] { return !webView->hasWorkUnderWay(); }, kPageLimitSeconds);
    platform::RunLoop::main().runFor(0);
    platform::print("Tap at {:g},{:g}: {}touched {}\n", point.x, point.y,
                    taken ? "" : "nothing there to take it; ", webView->touched() ? "yes" : "no");
  }

  std::shared_ptr<platform::ui::AlertView> dialog;
  if (zigzagAnswer) {
    drawZigZag(*window, {100, std::min(100.0, height / 2)});
    const auto alerts = platform::ui::AlertView::visibleAlerts();
    if (alerts.empty()) {
      platform::print(stderr, "tidora: the zig-zag opened no dialog\n");
      return kExitFailed;
    }
    dialog = alerts.back();
    platform::print("Dialog: {}\n{}\n", dialog->title(), dialog->message());
    for (int i = 0; i < dialog->numberOfButtons(); ++i) {
      platform::print("Button: {}\n", dialog->buttonTitleAtIndex(i).value_or("?"));
    }
  }
  delegate->reportPings(verdicts);
  if (!screenshotPath.empty() && !drawWindow(*window, screenshotPath)) return kExitFailed;
  if (dialog) return answerDialog(*dialog, *zigzagAnswer);
  return kExitDone;
}

}  // namespace
}  // namespace ads

int runAdsPage(const std::string& url, const std::vector<platform::ui::Point>& taps,
               const std::optional<std::string>& zigzagAnswer, const std::string& screenshotPath) {
  using namespace ads;
  const std::optional<platform::Url> adURL = platform::Url::parse(url);
  if (!adURL) {
    platform::print(stderr, "tidora: {} is not a URL\n", platform::maskSecrets(url));
    return kExitUsage;
  }
  if (!outputFileUsable(screenshotPath)) return kExitFailed;
  const std::shared_ptr<AdsFetchSlot> slot = fetchAd(*adURL);
  platform::RunLoop& loop = platform::RunLoop::main();
  runUntil([&loop] { return loop.backgroundWorkInFlight() == 0; }, kCutShortLimitSeconds);
  if (!slot->ended()) {
    platform::print(stderr, "tidora: the fetch failed: no ad and no error within {:g} s\n",
                    kAdFetchLimitSeconds);
    return kExitFailed;
  }
  if (slot->error) {
    platform::print(stderr, "tidora: the fetch failed: {}\n",
                    platform::maskSecrets(slot->errorInPlainWords(url)));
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

}  // namespace tidora::app
