/*
 * Drives the ads commands' waits and taps through the main run loop and turns slot states, pings
 * and errors into printed lines. The longest path starts in tapBanner, which taps the link in the
 * banner's page, finds out what opened and hands it to followBrowser, followWebApp or
 * followMailComposer; those report the screen, close it and wait until it is gone. The SlotWatch
 * handed along is polled inside these waits, so that changes in the slot are noticed while a
 * screen is up. Steps that fail go through failWith, whose exit code the caller returns at once,
 * while a failed drawing is remembered and only spoils the final status.
 */
#include "app/AdsCommandSupport.h"

#include <fmt/core.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/AdSampleScreen.h"
#include "app/AdsCommandSupport.h"
#include "app/ExitCodes.h"
#include "app/PageTaps.h"
#include "app/ReadableError.h"
#include "app/ViewTaps.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SecretMask.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpResponse.h"
#include "platform/net/Url.h"
#include "platform/net/UrlError.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/MailComposeViewController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "sdk/ads/VZABannerView.h"
#include "sdk/ads/VZABannerWebViewDelegate.h"
#include "sdk/ads/VZABrowserController.h"
#include "sdk/ads/VZAInterstitial.h"
#include "sdk/ads/VZAInterstitialAppController.h"
#include "sdk/ads/VZAMConfig.h"
#include "sdk/ads/VZAMRAIDInterceptor.h"
#include "sdk/ads/VZAMToVZAGlue.h"
#include "sdk/ads/VZAMUtilities.h"
#include "sdk/ads/VZANetworkUtilities.h"
#include "sdk/ads/VZAObjectPrivate.h"
#include "sdk/ads/VZAOpener.h"
#include "sdk/ads/VZATiming.h"
#include "sdk/ads/VZAViewController.h"
#include "sdk/ads/VZAWebAppViewController.h"
#include "sdk/ads/VZAWebView.h"

namespace tidora::app::ads {

// Callers read false as the limit having passed before `done` held. The condition runs many times,
// so callers may put polling such as SlotWatch::look() in it, but it must bear being repeated.
bool runUntil(const std::function<bool()>& done, double seconds) {
  return platform::RunLoop::main().runUntil(done, seconds);
}

std::string slotStateText(int state) {
  // The index is the state itself, so the order here is fixed and the bound 8 below must grow with
  // the table: 6 gives "6 (ad shown)", 9 gives "9 (no such state)".
  static constexpr const char* kNames[] = {"idle",       "failed before the fetch",
                                           "requesting", "ad URL received",
                                           "fetching",   "ad loading",
                                           "ad shown",   "failed",
                                           "cancelled"};
  return fmt::format("{} ({})", state, state >= 0 && state <= 8 ? kNames[state] : "no such state");
}

std::string_view withoutQuery(std::string_view text) {
  // find answers npos for a missing mark, which is the largest value, so min picks the mark that
  // comes first and, with neither, substr keeps the whole text. "/p?a=1#x" and "/p#x" both give
  // "/p".
  return text.substr(0, std::min(text.find('?'), text.find('#')));
}

// Collects every address template the mediation could have used and compares it with the ping up
// to the query or fragment. A ping thus matches its template whatever values its query carries,
// but a template that varies in its path would not match.
bool isWaterfallPing(const VZAObjectPrivate& slot, const platform::Url& url) {
  const std::shared_ptr<VZAMToVZAGlue>& glue = slot.adMediationGlue();
  const std::shared_ptr<VZAMConfig> config = glue ? glue->vzamConfig() : nullptr;
  // Without a mediation configuration no ping counts as the waterfall's, even one sent to a
  // default template's address.
  if (!config) return false;
  std::vector<std::string> templates;
  for (const auto& text :
       {VZAMUtilities::defaultImpressionUrlTemplate(), VZAMUtilities::defaultClickUrlTemplate(),
        VZAMUtilities::defaultNoFillUrlTemplate()}) {
    if (text) templates.push_back(*text);
  }
  // Lists may be absent and may hold values that are not strings; both are passed over without an
  // error.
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

std::vector<std::string> commaEntries(const std::string& text) {
  // Empty text must give no entries at all, since printMediatedNetworks counts the entries as
  // networks asked.
  if (text.empty()) return {};
  return platform::componentsSeparatedBy(text, ',');
}

// Nullopt means the query has no such key. Decoding comes before commaEntries splits the value, so
// a list sent as "3%2C0" is read as "3,0" and gives two entries.
std::optional<std::string> pingField(std::string_view key, const platform::Url& url) {
  const std::optional<std::string> raw = VZANetworkUtilities::parameterValueForKey(key, url);
  if (!raw) return std::nullopt;
  return platform::percentDecode(*raw);
}

// A reached ping is told as reached whatever its status. A status of 0 stands for no HTTP answer,
// as pingVerdict sets it when the tracker holds no file.
std::string PingVerdict::text() const {
  if (reached) return "reached";
  if (status > 0) return fmt::format("failed: the server answered HTTP {}", status);
  return "failed: no answer from the server";
}

PingVerdict pingVerdict(const VZAClickTracker& tracker, bool reached) {
  const std::shared_ptr<VZACachedFile>& file = tracker.tracker();
  return {reached, file ? file->httpStatusCode() : 0};
}

PingVerdicts::PingVerdicts() {
  // The observer is one shared setting: the one it replaces is kept for the destructor and is not
  // called meanwhile. The callbacks hold `this`, so the object must stay at its address while it
  // is installed, and nested ones must end in reverse order.
  previous_ = VZAClickTrackerCollection::setObserver(
      {// A new ping may take the place of one that ended and went: its verdict is not this one's.
       [this](const VZAClickTracker& tracker, const platform::Url&) {
         std::erase_if(verdicts_, [&tracker](const auto& kept) { return kept.first == &tracker; });
       },
       [this](const VZAClickTracker& tracker, bool reached, const std::optional<platform::Error>&) {
         // The verdict is worked out now and stored by value, because the tracker may be gone when
         // it is asked for. The pointer kept with it serves only for comparison and must not be
         // followed.
         verdicts_.emplace_back(&tracker, pingVerdict(tracker, reached));
       }});
}

PingVerdicts::~PingVerdicts() {
  VZAClickTrackerCollection::setObserver(std::move(previous_));
}

// Nullopt means that no end was seen for this tracker: the ping is still under way, or it ended
// before this object began to observe.
std::optional<PingVerdict> PingVerdicts::of(const VZAClickTracker& tracker) const {
  for (const auto& [ended, verdict] : verdicts_) {
    if (ended == &tracker) return verdict;
  }
  return std::nullopt;
}

// Prints nothing for a slot that is not mediating. Otherwise the exit codes come from the newest
// ping that carries them, or from the slot's own statistics, and the code at place i belongs to
// the network configured at place i.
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
      // Taken from the same ping as the codes, so that the two lists line up entry by entry.
      durations = pingField("adt", url);
      break;
    }
    // An empty value is no answer. Without the reset, an empty one in the last ping looked at
    // would keep the statistics below from being used.
    exitCodes.reset();
  }
  if (!exitCodes) {
    exitCodes = slot.slotStatistics().adapterExitCodesParameter();
    durations = slot.slotStatistics().adapterDurationsParameter();
  }
  const std::vector<std::string> codes = commaEntries(exitCodes.value_or(""));
  const std::vector<std::string> times = commaEntries(durations.value_or(""));
  // The number asked is the number of codes: three networks with the codes "3,0" print "3 networks
  // configured, 2 asked", and the third network gets no line.
  platform::print("Mediation: {} network{} configured, {} asked\n", networks.size(),
                  networks.size() == 1 ? "" : "s", codes.size());
  for (size_t i = 0; i < codes.size(); ++i) {
    // More codes than networks would be the waterfall's fault; they are shown, not dropped.
    const VZAMAdNetworkConfig* network = i < networks.size() ? networks[i].get() : nullptr;
    // Times may be fewer than codes, or empty in places. With the codes "3,0" and the times "120",
    // the second network shows "? ms".
    platform::print("Network {} ({}): exit code {}, {} ms\n", network ? network->nid() : "?",
                    network && network->adapterClass() ? *network->adapterClass() : "no adapter",
                    codes[i], i < times.size() && !times[i].empty() ? times[i] : "?");
  }
}

// Reckoned in the coordinates of the screen's view, in which the panel lies. With a view 455 high,
// the 49 high panel starts at 406 and the banner's top is at 356.
Rect sampleBannerFrame(AdSampleScreen& screen) {
  constexpr double kBannerHeight = 50;
  const Rect area = screen.view()->bounds();
  const double top = screen.panel()->frame().minY() - kBannerHeight;
  return Rect::make(0, top, area.size.width, kBannerHeight);
}

std::shared_ptr<VZABannerView> placeSampleBanner(AdSampleScreen& screen,
                                                 std::shared_ptr<VZABannerView> banner) {
  // A null banner asks for a new one of the sample size; a given banner keeps the frame it came
  // with, which standOnBottomBar can correct.
  if (!banner) banner = VZABannerView::create(sampleBannerFrame(screen));
  // shared_from_this needs a screen already owned by a shared_ptr, as one from
  // AdSampleScreen::showIn is.
  banner->setRootViewController(screen.shared_from_this());
  screen.view()->addSubview(banner);
  // The banner was just added on top, so the panel has to be raised again to stay in front of it.
  screen.view()->bringSubviewToFront(screen.panel());
  return banner;
}

// Keeps the banner's own size, centres it across the screen and sets its lower edge on the panel's
// top. A 300 by 60 banner on a 320 wide screen whose panel starts at 406 goes to x 10, y 346.
void standOnBottomBar(AdSampleScreen& screen, VZABannerView& banner) {
  const Rect strip = sampleBannerFrame(screen);
  const Rect frame = banner.frame();
  const Rect placed =
      Rect::make(strip.minX() + (strip.size.width - frame.size.width) / 2,
                 strip.maxY() - frame.size.height, frame.size.width, frame.size.height);
  // A banner already in place is left untouched, so repeated calls do not set its frame again.
  if (placed != frame) banner.setFrame(placed);
}

// Takes any view, not just a window: followWebApp draws the covered screen this way. A failure is
// printed here, so callers only need to carry the false into their exit status.
bool drawWindow(platform::ui::View& view, const std::string& path) {
  std::string error;
  if (!platform::ui::Renderer::renderToPng(view, path, platform::ui::Renderer::kScreenScale,
                                           &error)) {
    platform::print(stderr, "tidora: {} cannot be written: {}\n", path, error);
    return false;
  }
  platform::print("Drawn to {}\n", path);
  return true;
}

std::string adErrorInPlainWords(const VZARequestError& error) {
  if (error.code == kVZAErrorInvalidRequest) {
    return fmt::format("error {}: the ad server refused the request as invalid", error.code);
  }
  return fmt::format("error {}: {}", error.code, error.localizedDescription());
}

// Separates three cases: an error from outside URL loading is told by readableError; neither an
// error nor a status means that no request went out; anything else gets the wording used for HTTP
// failures.
std::string transferFailureInWords(std::string_view url,
                                   const std::optional<platform::Error>& error, int status) {
  if (error && error->domain != platform::kUrlErrorDomain) {
    return fmt::format("the ad server at {}: {}", platform::maskSecrets(url),
                       readableError(*error));
  }
  if (!error && status <= 0)
    return fmt::format("no request could be made for {}", platform::maskSecrets(url));
  // A response is put together only so that httpFailureDescription can word it. A negative status
  // is raised to 0, the value for no answer.
  platform::HttpResponse ended;
  ended.statusCode = std::max(status, 0);
  if (error) ended.error = platform::httpErrorOfUrlError(*error);
  return fmt::format("the ad server at {} {}", platform::maskSecrets(url),
                     platform::httpFailureDescription(ended));
}

std::string AdsFetchSlot::errorInPlainWords(std::string_view url) const {
  // Code 0 is the server's refusal, which its status says whatever became of the body after it.
  if (!error) return "no error";
  // The transfer's details are used only when a load failure was kept and the error is not the
  // refusal; the error code leads the text either way.
  if (!loadFailure || error->code == kVZAErrorInvalidRequest) return adErrorInPlainWords(*error);
  return fmt::format("error {}: {}", error->code,
                     transferFailureInWords(url, loadFailure->error, loadFailure->httpStatusCode));
}

// Returns the failure code so that a step can end with "return failWith(...)". Secrets are masked
// here, so callers may pass addresses in `why`.
int failWith(const std::string& why) {
  platform::print(stderr, "tidora: {}\n", platform::maskSecrets(why));
  return kExitFailed;
}

std::shared_ptr<platform::ui::ViewController> topPresented(
    const platform::ui::ViewController& screen) {
  // The screen itself is not a candidate: null means it presents nothing. Otherwise the chain is
  // followed to its end, since a presented screen may present another.
  std::shared_ptr<platform::ui::ViewController> top = screen.presentedViewController();
  while (top && top->presentedViewController()) top = top->presentedViewController();
  return top;
}

bool tapShownView(platform::ui::Window& window, const platform::ui::View& view) {
  // A view for which shownRect gives no rectangle is not tapped, and the answer is false, the same
  // as for a tap the window did not take.
  const std::optional<Rect> shown = shownRect(view, window);
  return shown && window.tap(shown->center());
}

bool waitForDismissal(platform::ui::ViewController& screen, SlotWatch& watch) {
  // The comma makes each turn look at the slot first and then test the screen.
  const bool gone =
      runUntil([&] { return watch.look(), !screen.presentedViewController(); }, kTapLimitSeconds);
  // The loop runs on for one transition's length, whether or not the screen went, so that the next
  // tap or drawing does not fall into the animation. The look after it picks up what changed
  // meanwhile.
  platform::RunLoop::main().runFor(platform::ui::kTransitionDuration);
  watch.look();
  return gone;
}

bool waitForFullScreen(const VZAViewController& controller,
                       const std::function<std::shared_ptr<VZAWebView>()>& pageOf,
                       SlotWatch& watch) {
  const bool shown = runUntil(
      [&] {
        watch.look();
        // The page is asked for anew on each turn, as the controller may not have one yet when the
        // wait begins.
        const std::shared_ptr<VZAWebView> page = pageOf();
        // A page that has not begun to load is not loading either; the address that must not be
        // empty tells it from one that has finished.
        return controller.viewDidAppear() && page && !page->isLoading() && !page->url().empty();
      },
      kOpenedPageLimitSeconds);
  // The answer is dropped on purpose: pings still open at the limit do not make the screen count
  // as not shown.
  runUntil([&] { return watch.look(), watch.pingsEnded(); }, kTapLimitSeconds);
  return shown;
}

int followBrowser(platform::ui::Window& window, platform::ui::ViewController& screen,
                  VZABrowserController& browser, SlotWatch& watch, const DrawStep& draw) {
  if (!waitForFullScreen(
          browser, [&browser] { return browser.webView(); }, watch)) {
    return failWith(fmt::format("the in-app browser's page did not load within {:g} s",
                                kOpenedPageLimitSeconds));
  }
  // The browser's toolbar hears of the load's end from the page's delegate, a turn of the loop
  // after the page's own state: the drawing waits for it, or shows a spinner over a loaded page.
  const std::shared_ptr<platform::ui::ActivityIndicatorView>& spinner =
      browser.browserVars().spinner;
  if (!runUntil([&] { return watch.look(), !spinner || !spinner->isAnimating(); },
                kOpenedPageLimitSeconds)) {
    return failWith(fmt::format("the in-app browser still showed its page loading after {:g} s",
                                kOpenedPageLimitSeconds));
  }
  platform::print("In-app browser: {}\n", platform::maskSecrets(browser.webView()->url()));
  // A failed drawing does not end the run here. The browser must still be closed, and the failure
  // shows in the status returned at the end.
  const bool drawn = draw("browser", window);
  const std::shared_ptr<platform::ui::BarButtonItem>& done = browser.browserVars().doneButton;
  const std::shared_ptr<platform::ui::Toolbar> bar = browser.toolbar();
  const std::shared_ptr<platform::ui::View> doneView =
      bar && done ? bar->viewForItem(*done) : nullptr;
  if (!doneView || !tapShownView(window, *doneView)) {
    return failWith("the in-app browser's Done item could not be tapped");
  }
  if (!waitForDismissal(screen, watch)) return failWith("the in-app browser stayed after Done");
  platform::print("In-app browser: dismissed\n");
  return drawn ? kExitDone : kExitFailed;
}

int followWebApp(platform::ui::Window& window, platform::ui::ViewController& screen,
                 VZAWebAppViewController& webApp, const std::shared_ptr<VZAWebView>& bannerPage,
                 const std::shared_ptr<platform::ui::View>& bannerPlace, SlotWatch& watch,
                 const DrawStep& draw) {
  // An expansion moves the banner's own page into the web app's controller, so the same page
  // object in both tells it from a web app with a page of its own. Settled before the waits, it
  // picks the words and checks for the rest of the method.
  const bool expanded = bannerPage && webApp.webView() == bannerPage;
  if (!waitForFullScreen(
          webApp, [&webApp] { return webApp.webView(); }, watch)) {
    return failWith(fmt::format("the {} did not come up within {:g} s",
                                expanded ? "expanded ad" : "web app", kOpenedPageLimitSeconds));
  }
  platform::print("{}\n", expanded ? "Expanded" : "Web app: presented");
  bool drawn = draw(expanded ? "expanded" : "webapp", window);
  if (expanded) {
    // The banner keeps its look meanwhile: its picture stands where its page was, on the screen
    // the expanded ad covers.
    const std::shared_ptr<platform::ui::ImageView> picture = webApp.bannerScreenshot();
    if (!picture || !picture->image() || picture->superview() != bannerPlace) {
      return failWith("the expanded banner left no picture of itself in its place");
    }
    // The whole screen as the window showed it before, bars and all: the presentation took the
    // screen's top view out of the window, so the drawing starts there.
    std::shared_ptr<platform::ui::View> covered = screen.view();
    while (covered && covered->superview()) covered = covered->superview();
    // draw stands before `drawn` so that this picture is made even when an earlier one failed; the
    // other order would skip it.
    drawn = covered && draw("expanded-behind", *covered) && drawn;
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
    // Closing has to bring the page back under the very view it stood in before the tap, not
    // merely take the expanded screen away.
    if (!bannerPlace || bannerPage->superview() != bannerPlace) {
      return failWith("the expanded page did not go back into the banner");
    }
    platform::print("Collapsed\n");
    drawn = draw("collapsed", window) && drawn;
  } else {
    platform::print("Web app: dismissed\n");
  }
  return drawn ? kExitDone : kExitFailed;
}

int followMailComposer(platform::ui::ViewController& screen,
                       platform::ui::MailComposeViewController& composer, SlotWatch& watch) {
  // The click's pings first, as for the other screens a click opens.
  runUntil([&] { return watch.look(), watch.pingsEnded(); }, kTapLimitSeconds);
  std::string to;
  for (const std::string& address : composer.toRecipients()) {
    to += (to.empty() ? "" : ", ") + address;
  }
  platform::print("Mail composer: to {}, subject \"{}\"\n", to.empty() ? "nobody" : to,
                  composer.subject());
  // The composer is left through its Cancel button, and a false answer means that it did not
  // accept that title.
  if (!composer.answer(platform::ui::MailComposeViewController::kCancelButtonTitle)) {
    return failWith("the mail composer did not take Cancel");
  }
  if (!waitForDismissal(screen, watch)) return failWith("the mail composer stayed after Cancel");
  platform::print("Mail composer: cancelled\n");
  return kExitDone;
}

// Returns an exit code, and prints the reason itself on failure. `page` may be null, as it is when
// the caller's cast fails, and must be the slot's current page with the ad shown. With
// `expandOnly`, any outcome but an expansion ends in failure.
int tapBanner(platform::ui::Window& window, platform::ui::ViewController& screen,
              VZAObjectPrivate& slot, const std::shared_ptr<VZAWebView>& page, SlotWatch& watch,
              const DrawStep& draw, bool expandOnly) {
  if (!page || page != slot.webView() || slot.state() != VZAObjectPrivate::kStateAdShown) {
    return failWith("the banner shows no ad to tap");
  }
  // A tap right after the ad showed is taken for a stray touch, not a click.
  const double early =
      VZABannerWebViewDelegate::kClickDelaySeconds - (VZATiming::counter() - slot.timeLastLoaded());
  // The hundredth of a second puts the tap past the limit instead of right on it. If the delay
  // were 1 s and the ad had loaded 0.4 s ago, the loop would run for 0.61 s.
  if (early > 0) platform::RunLoop::main().runFor(early + 0.01);

  // A mediated banner shows its network's view where the slot's page would be, and the person
  // taps what shows: the page of that view (a banner of this library's own, or a network's page).
  std::shared_ptr<platform::ui::WebView> tapped = page;
  if (slot.isMediating()) {
    const std::shared_ptr<platform::ui::View> mediated = slot.mediatedAdView();
    if (const auto banner = std::dynamic_pointer_cast<VZABannerView>(mediated)) {
      tapped = banner->webView();
    } else {
      tapped = std::dynamic_pointer_cast<platform::ui::WebView>(mediated);
    }
    // This also catches a mediated view that is missing, since casting a null pointer gives null.
    if (!tapped) return failWith("the mediated network's view has no page to tap");
  }

  auto& application = platform::ui::Application::shared();
  // Addresses opened earlier stay in the list, so only growth past this count shows that the tap
  // opened one.
  const size_t openedBefore = application.openedURLs().size();
  // Set before the tap, so that the pings the tap causes already go under this word.
  watch.setPingWord("Click");
  // Where the page goes back to when an expansion ends.
  const std::shared_ptr<platform::ui::View> bannerPlace = page->superview();
  if (!tapPageElement(window, *tapped, "a")) {
    return failWith("the banner's link could not be tapped");
  }
  std::shared_ptr<platform::ui::ViewController> shown;
  const bool opened = runUntil(
      [&] {
        watch.look();
        // `shown` outlives the wait and decides below what is followed. It stays null when the tap
        // opened an address and presented no screen.
        shown = topPresented(screen);
        return shown || application.openedURLs().size() > openedBefore;
      },
      kTapLimitSeconds);
  if (!opened) {
    return failWith(fmt::format("the tap opened nothing within {:g} s", kTapLimitSeconds));
  }

  const auto webApp = std::dynamic_pointer_cast<VZAWebAppViewController>(shown);
  const bool expanding = webApp && webApp->webView() == page;
  // Only an expansion was asked for: what opened instead is told and closed, but not drawn.
  const DrawStep noDrawing = [](std::string_view, platform::ui::View&) { return true; };
  const DrawStep& drawOpened = expandOnly && !expanding ? noDrawing : draw;
  int result = kExitDone;
  if (const auto browser = std::dynamic_pointer_cast<VZABrowserController>(shown)) {
    result = followBrowser(window, screen, *browser, watch, drawOpened);
  } else if (webApp) {
    result = followWebApp(window, screen, *webApp, page, bannerPlace, watch, drawOpened);
  } else if (const auto composer =
                 std::dynamic_pointer_cast<platform::ui::MailComposeViewController>(shown)) {
    result = followMailComposer(screen, *composer, watch);
  } else if (shown) {
    return failWith("the tap presented a screen this command does not know");
  } else {
    // There is no screen to dismiss here, so only the pings are waited for. The list cannot be
    // empty: the wait above ended because it had grown.
    runUntil([&] { return watch.look(), watch.pingsEnded(); }, kTapLimitSeconds);
    platform::print("Opened: {}\n", platform::maskSecrets(application.openedURLs().back()));
  }
  // Checked after the follow-up, so that whatever opened has been told and closed first. An
  // earlier failure keeps its own message and is not reported twice.
  if (result == kExitDone && expandOnly && !expanding) {
    return failWith("the tap did not expand the banner: its link opened something else");
  }
  return result;
}

// ---- The interstitial ----

void printAddress(std::string_view what, const std::optional<std::string>& address) {
  platform::print("  {}: {}\n", what, platform::maskSecrets(address.value_or("none")));
}

// The three paths are printed even when redirects are off, and an unset value appears as "none"
// through printAddress.
void printKitSettings() {
  platform::print("Rich-media interceptor: {}\n",
                  VZAMRAIDInterceptor::isAllowed() ? "redirects" : "redirects off");
  printAddress("banner", VZAMRAIDInterceptor::bannerImplementationPath());
  printAddress("interstitial", VZAMRAIDInterceptor::interstitialImplementationPath());
  printAddress("expanded banner", VZAMRAIDInterceptor::expandedBannerImplementationPath());
  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  platform::print("User defaults:\n");
  printAddress("bad_ad_report_path", defaults.stringForKey("bad_ad_report_path"));
  printAddress("as_domains", defaults.stringForKey("as_domains"));
}

void printParameters(const platform::Value::Dictionary& parameters) {
  for (const auto& [key, value] : parameters) {
    // A value that asString can give is printed as that text, a string thus without quotes; for
    // the others the JSON form stands in.
    platform::print("  {}: {}\n", key, value.asString().value_or(platform::toJson(value)));
  }
}

}  // namespace tidora::app::ads
