/*
 * Registers ad adapters and a custom event whose ads come from a local ads peer, so a test decides
 * what each unit answers. A request goes from the connector or event parameter to a player, which
 * fetches a JSON plan over HTTP, waits out its delay and hands an outcome to a callback. That
 * callback builds a web view or an interstitial, or an error, and reports it to the connector or
 * delegate. Refreshes repeat the path from the fetch. Each owner stops its player before starting
 * another and when it is destroyed, since stopping is what cuts the callbacks off.
 */
#include "tools/peers/PeerTestAdapters.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/Value.h"
#include "platform/net/FormEncoding.h"
#include "platform/net/HostRoles.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequest.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "sdk/ads/VZAAdSize.h"
#include "sdk/ads/VZACustomEventBanner.h"
#include "sdk/ads/VZACustomEventBannerDelegate.h"
#include "sdk/ads/VZACustomEventError.h"
#include "sdk/ads/VZACustomEventInterstitial.h"
#include "sdk/ads/VZACustomEventInterstitialDelegate.h"
#include "sdk/ads/VZAMAdNetworkAdapter.h"
#include "sdk/ads/VZAMAdNetworkConnector.h"
#include "sdk/ads/VZAMClassRegistry.h"
#include "sdk/ads/VZARequestError.h"

namespace tidora {
namespace {

// The peer's path for the test adapters' units (AdServerPeer::kAdapterAdPath); the peers'
// library is not linked here, since the app's ads command links these adapters alone.
constexpr std::string_view kPeerAdapterAdPath = "/adapter-ad";
// The link of an interstitial page that closes it.
constexpr std::string_view kPeerCloseScheme = "peerclose:";

// How one fetch of a unit ended, once its delay ran out.
struct PeerPlayOutcome {
  // Failure is the default so that a half-filled outcome never passes for an ad; the "error"
  // answer relies on it and sets only `why`.
  enum class Kind { Ad, NoFill, Failure } kind = Kind::Failure;
  std::string html;        // Ad
  std::string why;         // NoFill and Failure
  bool peerFault = false;  // Failure: the peer, not the unit, failed
};

// Fetches a unit from the peer and plays its answer on the main loop: the outcome after the
// unit's delay, then its refreshes and its click. Owned by one adapter or event, which stops it
// before it goes; nothing is told after stop().
class PeerAdPlayer : public std::enable_shared_from_this<PeerAdPlayer> {
 public:
  // Both callbacks are dropped by stop(), which is what lets an owner capture a raw `this` in
  // them.
  struct Events {
    // The first outcome, and each refresh's (refresh true).
    std::function<void(const PeerPlayOutcome& outcome, bool refresh)> outcome;
    // Comes only after an ad's outcome, and only when the plan gives a positive click_after. It
    // may be left empty.
    std::function<void()> click;
  };

  explicit PeerAdPlayer(Events events) : events_(std::move(events)) {}

  // The player must already be owned by a shared_ptr: the answer and the timers reach it through
  // weak_from_this(), and would find nothing otherwise. With no address for the peer, the failure
  // is told before this returns.
  void play(std::string unit) {
    unit_ = std::move(unit);
    fetch(false);
  }

  // Final for this player: `stopped_` is never cleared, so another request needs a new one.
  // Cancelling the task and timers ends the pending work, and emptying `events_` silences whatever
  // still gets through.
  void stop() {
    stopped_ = true;
    if (task_) task_->cancel();
    task_.reset();
    for (const auto& timer : timers_) timer->invalidate();
    timers_.clear();
    events_ = {};
  }

 private:
  // Serves the first request and each refresh alike; only the query differs. The unit is
  // percent-encoded so that it cannot split the query: unit "a&b" on a refresh gives
  // "/adapter-ad?unit=a%26b&refresh=1".
  void fetch(bool refresh) {
    if (stopped_) return;
    const std::optional<std::string> url = platform::HostRoles::shared().url(
        platform::HostRoles::kAds, std::string(kPeerAdapterAdPath) +
                                       "?unit=" + platform::percentEncode(unit_) +
                                       (refresh ? "&refresh=1" : ""));
    if (!url) {
      tell(failure("no address for the ads peer", true), refresh);
      return;
    }
    // Held weakly so that a request in flight does not keep alive a player its owner has let go; a
    // late answer then finds nobody and is dropped.
    const std::weak_ptr<PeerAdPlayer> weak = weak_from_this();
    task_ = platform::HttpClient::shared().start(
        platform::HttpRequest::get(*url), [weak, refresh](platform::HttpResponse response) {
          if (const std::shared_ptr<PeerAdPlayer> self = weak.lock()) {
            self->answered(response, refresh);
          }
        });
  }

  static PeerPlayOutcome failure(std::string why, bool peerFault) {
    PeerPlayOutcome outcome;
    outcome.why = std::move(why);
    outcome.peerFault = peerFault;
    return outcome;
  }

  // Turns the peer's answer into at most one outcome and its follow-up timers. A transport error,
  // a status other than 200 or a body that is no JSON object is the peer's fault and is told at
  // once, without a delay; no further refresh is set after it.
  void answered(const platform::HttpResponse& response, bool refresh) {
    // The task is over, so a later stop() has nothing left to cancel. A refresh puts its own task
    // here.
    task_.reset();
    if (stopped_) return;
    if (!response.ok() || response.statusCode != 200) {
      tell(failure(response.ok() ? "the ads peer answered status " +
                                       std::to_string(response.statusCode) + " for unit " + unit_
                                 : "the ads peer could not be reached: " + response.errorMessage,
                   true),
           refresh);
      return;
    }
    // `fields` points into `plan`, so the two readers below are good only while this function
    // runs.
    const std::optional<platform::Value> plan = platform::parseJson(response.bodyString());
    const platform::Value::Dictionary* fields = plan ? plan->dictionaryPtr() : nullptr;
    if (!fields) {
      tell(failure("the ads peer's answer for unit " + unit_ + " is no JSON object", true),
           refresh);
      return;
    }
    // A missing key and a value that is no string both read as empty text, so a plan without
    // "answer" ends in the last branch below as the peer's fault.
    auto text = [fields](const char* key) {
      const auto it = fields->find(key);
      const std::string* value = it == fields->end() ? nullptr : it->second.stringPtr();
      return value ? *value : std::string();
    };
    // A missing key, a value with no number in it, zero, a negative figure, NaN and anything from
    // 1e6 up all give 0. For refresh_after and click_after 0 means no such event; for delay it
    // means a timer of no length.
    auto seconds = [fields](const char* key) {
      const auto it = fields->find(key);
      const std::optional<double> value = it == fields->end() ? std::nullopt : it->second.asReal();
      // A figure that is no time at all waits for nothing.
      return value && *value > 0 && *value < 1e6 ? *value : 0.0;
    };
    const std::string answer = text("answer");
    // No outcome is told and no timer set, so the requester hears neither an ad nor a failure from
    // this fetch, and no refresh follows.
    if (answer == "silent") return;
    PeerPlayOutcome outcome;
    if (answer == "ad") {
      outcome.kind = PeerPlayOutcome::Kind::Ad;
      outcome.html = text("html");
    } else if (answer == "no-fill") {
      outcome.kind = PeerPlayOutcome::Kind::NoFill;
      outcome.why = "unit " + unit_ + " has no ad";
    } else if (answer == "error") {
      // `kind` stays Failure and `peerFault` false, which later picks the unit's error code
      // instead of the peer's.
      outcome.why = "unit " + unit_ + " failed";
    } else {
      outcome =
          failure("unit " + unit_ + " answered \"" + answer + "\", which no adapter plays", true);
    }
    // Both are read now, because the plan they come from is gone when the delay runs out.
    const double refreshAfter = seconds("refresh_after");
    const double clickAfter = seconds("click_after");
    // Refresh and click count from the outcome, not from the answer: with delay 0.5, refresh_after
    // 30 and click_after 2, the ad is told at 0.5 s, the click at 2.5 s and the next fetch starts
    // at 30.5 s. A refresh's answer brings its own figures, so refreshing goes on as long as ads
    // with a refresh_after come back.
    after(seconds("delay"), [this, outcome, refresh, refreshAfter, clickAfter] {
      tell(outcome, refresh);
      // A unit without an ad gets no refresh and no click, whatever its plan says.
      if (outcome.kind != PeerPlayOutcome::Kind::Ad) return;
      if (refreshAfter > 0) after(refreshAfter, [this] { fetch(true); });
      if (clickAfter > 0) {
        after(clickAfter, [this] {
          if (events_.click) events_.click();
        });
      }
    });
  }

  // Runs `fn` after `seconds` on the main loop unless stopped first.
  void after(double seconds, std::function<void()> fn) {
    if (stopped_) return;
    const std::weak_ptr<PeerAdPlayer> weak = weak_from_this();
    // The timer holds the player weakly, and `self` keeps it alive for the length of the call.
    // That is why the functions passed in here may capture a raw `this`.
    timers_.push_back(platform::Timer::scheduled(seconds, false, [weak, fn = std::move(fn)] {
      const std::shared_ptr<PeerAdPlayer> self = weak.lock();
      if (self && !self->stopped_) fn();
    }));
  }

  // Runs either straight from a failed fetch or from the delay's timer, so a listener must be
  // ready for both.
  void tell(const PeerPlayOutcome& outcome, bool refresh) {
    // A copy: the listener may stop the player, which drops its events.
    const auto listener = events_.outcome;
    if (listener) listener(outcome, refresh);
  }

  Events events_;
  std::string unit_;
  bool stopped_ = false;
  std::shared_ptr<platform::HttpTask> task_;
  std::vector<std::shared_ptr<platform::Timer>> timers_;
};

// No fill becomes the library's own no-fill error, without the outcome's text. Other failures stay
// in the test adapter's domain, where the code tells a broken peer from a unit that was set to
// fail.
platform::Error peerTestAdapterError(const PeerPlayOutcome& outcome) {
  if (outcome.kind == PeerPlayOutcome::Kind::NoFill) {
    return VZARequestError::errorWithCode(kVZAErrorNoFill, std::shared_ptr<VZARequest>());
  }
  return platform::Error(
      std::string(kPeerTestAdapterErrorDomain),
      outcome.peerFault ? kPeerTestAdapterPeerErrorCode : kPeerTestAdapterUnitErrorCode,
      platform::Value::Dictionary{{VZARequestError::kLocalizedDescriptionKey, outcome.why}});
}

// Unlike the adapter's errors, no fill and both sorts of failure share one domain and code here;
// only the description tells them apart.
platform::Error peerCustomEventError(const PeerPlayOutcome& outcome) {
  return platform::Error(
      kVZACustomEventErrorDomain, kVZACustomEventErrorCode,
      platform::Value::Dictionary{{VZARequestError::kLocalizedDescriptionKey, outcome.why}});
}

// What a network's banner does with a tap on its link: it tells the library of the click and
// that the app is being left, then opens the address outside the app; the page stays.
class PeerBannerLinks final : public platform::ui::WebViewDelegate {
 public:
  explicit PeerBannerLinks(std::function<void()> clicked) : clicked_(std::move(clicked)) {}

  bool shouldStartLoadWithRequest(platform::ui::WebView&, const platform::ui::WebRequest& request,
                                  platform::ui::WebViewNavigationType type) override {
    // Only followed links are taken over. Other loads, the page's own first one among them, must
    // go through or the banner would stay blank.
    if (type != platform::ui::WebViewNavigationType::LinkClicked) return true;
    if (clicked_) clicked_();
    platform::ui::Application::shared().openURL(request.url);
    // Refusing the load keeps the ad on screen while the address opens elsewhere.
    return false;
  }

 private:
  std::function<void()> clicked_;
};

// The view takes its delegate as a weak pointer, so the caller must keep `links` alive as long as
// taps are to be reported.
std::shared_ptr<platform::ui::WebView> peerBannerView(
    const std::string& html, VZAAdSize size, const std::shared_ptr<PeerBannerLinks>& links) {
  const platform::ui::Size points = CGSizeFromVZAAdSize(size);
  auto view =
      platform::ui::WebView::create(platform::ui::Rect::make(0, 0, points.width, points.height));
  view->setDelegate(links);
  view->loadHTMLString(html, "");
  return view;
}

// An interstitial of the peer: its page, shown full screen over the controller it is presented
// from until its "Close" link is followed. `closed` hears the close, before and after the
// dismissal.
class PeerInterstitial : public platform::ui::WebViewDelegate,
                         public std::enable_shared_from_this<PeerInterstitial> {
 public:
  explicit PeerInterstitial(std::string html) : html_(std::move(html)) {}

  const std::string& html() const { return html_; }

  // Returns false, and calls neither callback, without a controller to present from or on a second
  // call. `controller_` is not cleared after the close, so one interstitial is shown at most once;
  // another showing needs a new object.
  bool present(const std::shared_ptr<platform::ui::ViewController>& from,
               std::function<void()> willClose, std::function<void()> didClose) {
    if (!from || controller_) return false;
    willClose_ = std::move(willClose);
    didClose_ = std::move(didClose);
    controller_ = std::make_shared<platform::ui::ViewController>();
    auto view = platform::ui::WebView::create();
    // Needs this object to be owned by a shared_ptr; with an empty pointer here the "Close" link
    // would reach nobody.
    view->setDelegate(weak_from_this());
    view->loadHTMLString(html_ + "<p><a id=\"close\" href=\"" + std::string(kPeerCloseScheme) +
                             "close\">Close</a></p>",
                         "");
    controller_->setView(view);
    return from->presentViewController(controller_, true);
  }

  bool shouldStartLoadWithRequest(platform::ui::WebView&, const platform::ui::WebRequest& request,
                                  platform::ui::WebViewNavigationType) override {
    // Any navigation to the close scheme counts, whatever its type; "peerclose:close" is the one
    // the added link makes. Other addresses load inside the page.
    if (!request.url.starts_with(kPeerCloseScheme)) return true;
    if (controller_) {
      // The strong reference is carried into the dismissal's completion: `willClose_` may lead the
      // owner to let this object go, and `didClose_` must still be there afterwards.
      const std::shared_ptr<PeerInterstitial> self = shared_from_this();
      if (willClose_) willClose_();
      controller_->dismissViewControllerAnimated(true, [self] {
        if (self->didClose_) self->didClose_();
      });
    }
    return false;
  }

 private:
  std::string html_;
  std::shared_ptr<platform::ui::ViewController> controller_;
  std::function<void()> willClose_;
  std::function<void()> didClose_;
};

// ---- The network adapter ----

class PeerTestAdapter final : public VZAMAdNetworkAdapter {
 public:
  // The connector is only referenced, not owned, so it has to live until stopBeingDelegate() or
  // the adapter's end.
  explicit PeerTestAdapter(VZAMAdNetworkConnector& connector) : connector_(connector) {}
  ~PeerTestAdapter() override { stopPlayer(); }

  void getBannerWithSize(VZAAdSize size) override {
    // Capturing a raw `this` holds because the player is stopped before the adapter goes. A
    // refresh takes the same path, so each refreshed ad replaces `view_` and is reported as a
    // newly received one.
    start([this, size](const PeerPlayOutcome& outcome, bool) {
      if (outcome.kind == PeerPlayOutcome::Kind::Ad) {
        // Stored before the connector is told, because clicks are reported with `view_`.
        view_ = peerBannerView(outcome.html, size, links_);
        connector_.adapterDidReceiveAdView(*this, view_);
      } else {
        connector_.adapterDidFailAd(*this, peerTestAdapterError(outcome));
      }
    });
  }

  void getInterstitial() override {
    start([this](const PeerPlayOutcome& outcome, bool) {
      if (outcome.kind == PeerPlayOutcome::Kind::Ad) {
        interstitial_ = std::make_shared<PeerInterstitial>(outcome.html);
        connector_.adapterDidReceiveInterstitial(*this, interstitial_);
      } else {
        connector_.adapterDidFailInterstitial(*this, peerTestAdapterError(outcome));
      }
    });
  }

  // Ends all calls to the connector: stopping the player drops its callbacks, while `delegating_`
  // silences link taps and the interstitial's close, which do not pass through the player. It also
  // makes later requests do nothing.
  void stopBeingDelegate() override {
    stopPlayer();
    delegating_ = false;
  }

  bool isBannerAnimationOK(int) override { return true; }

  void presentInterstitialFromRootViewController(
      const std::shared_ptr<platform::ui::ViewController>& controller) override {
    if (!interstitial_ || !delegating_) return;
    connector_.adapterWillPresentInterstitial(*this);
    // The interstitial may outlive its adapter on screen: its close then tells nobody.
    const std::weak_ptr<bool> alive = alive_;
    interstitial_->present(
        controller,
        [this, alive] {
          // `alive` has to be tested first: with the adapter gone, reading `delegating_` through
          // `this` would touch freed memory.
          if (alive.lock() && delegating_) connector_.adapterWillDismissInterstitial(*this);
        },
        [this, alive] {
          if (alive.lock() && delegating_) connector_.adapterDidDismissInterstitial(*this);
        });
  }

 private:
  // One request at a time: a new one silences the player before it. The unit is the connector's
  // publisher id, and a missing id is still sent, as an empty unit.
  void start(std::function<void(const PeerPlayOutcome&, bool)> outcome) {
    if (!delegating_) return;
    stopPlayer();
    const std::optional<std::string> unit = connector_.publisherId();
    player_ = std::make_shared<PeerAdPlayer>(
        PeerAdPlayer::Events{std::move(outcome), [this] {
                               // The plan's timed click reports the click alone, without leaving
                               // the app as a real tap does. An adapter that has loaded no banner
                               // has no `view_`, so an interstitial's click_after has no effect.
                               if (view_) connector_.adapterClickDidOccurInBanner(*this, view_);
                             }});
    // `player_` is set before play() so that a failure told during the call finds a player that
    // can be stopped.
    player_->play(unit.value_or(""));
  }

  void stopPlayer() {
    if (player_) player_->stop();
    player_.reset();
  }

  VZAMAdNetworkConnector& connector_;
  // Only its lifetime matters, not its value: weak copies expire with the adapter. It must stay
  // declared above `links_`, whose initializer copies it, as members are initialized in order of
  // declaration.
  const std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // A tap on the banner's link: the click, and the app left for the address.
  const std::shared_ptr<PeerBannerLinks> links_ =
      std::make_shared<PeerBannerLinks>([this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.lock() || !delegating_ || !view_) return;
        connector_.adapterClickDidOccurInBanner(*this, view_);
        // Checked again because the click call may have ended the delegation or the adapter
        // itself.
        if (alive.lock() && delegating_) connector_.adapterWillLeaveApplication(*this);
      });
  bool delegating_ = true;
  std::shared_ptr<PeerAdPlayer> player_;
  std::shared_ptr<platform::ui::WebView> view_;
  std::shared_ptr<PeerInterstitial> interstitial_;
};

// ---- The custom event ----
// One registered name, two faces: the registry makes the banner face for banners and the
// interstitial face for interstitials, as a class conforming to both interfaces would serve.

// Plays the unit named by the event's parameter for one face; the face tells its delegate.
class PeerCustomEventPlay {
 public:
  ~PeerCustomEventPlay() { stop(); }

  // The player before is stopped first, so its late answer cannot mix with the new unit's. A
  // missing parameter is sent as an empty unit.
  void start(const std::optional<std::string>& unit, PeerAdPlayer::Events events) {
    stop();
    player_ = std::make_shared<PeerAdPlayer>(std::move(events));
    player_->play(unit.value_or(""));
  }

 private:
  void stop() {
    if (player_) player_->stop();
    player_.reset();
  }

  std::shared_ptr<PeerAdPlayer> player_;
};

// The banner face guards its player callbacks with weak pointers to itself, where the adapter
// relies on stopping its player. The delegate is weak too and looked up at each event, so one set
// after the request still hears the answer.
class PeerCustomEventBanner final : public VZACustomEventBanner,
                                    public std::enable_shared_from_this<PeerCustomEventBanner> {
 public:
  void requestBannerAd(VZAAdSize adSize, const std::optional<std::string>& parameter,
                       const std::optional<std::string>&,
                       const std::shared_ptr<VZACustomEventRequest>&) override {
    const std::weak_ptr<PeerCustomEventBanner> weak = weak_from_this();
    play_.start(parameter, {[weak, adSize](const PeerPlayOutcome& outcome, bool) {
                              const std::shared_ptr<PeerCustomEventBanner> self = weak.lock();
                              const std::shared_ptr<VZACustomEventBannerDelegate> delegate =
                                  self ? self->delegate_.lock() : nullptr;
                              // With the event or its delegate gone, the answer is dropped before
                              // a view is built.
                              if (!delegate) return;
                              if (outcome.kind == PeerPlayOutcome::Kind::Ad) {
                                self->view_ = peerBannerView(outcome.html, adSize, self->links_);
                                delegate->customEventBannerDidReceiveAd(*self, self->view_);
                              } else {
                                delegate->customEventBannerDidFailAd(*self,
                                                                     peerCustomEventError(outcome));
                              }
                            },
                            [weak] {
                              const std::shared_ptr<PeerCustomEventBanner> self = weak.lock();
                              const std::shared_ptr<VZACustomEventBannerDelegate> delegate =
                                  self ? self->delegate_.lock() : nullptr;
                              // Without a banner received there is nothing to report a click in.
                              if (delegate && self->view_) {
                                delegate->customEventBannerClickDidOccurInAd(*self, self->view_);
                              }
                            }});
  }

  std::shared_ptr<VZACustomEventBannerDelegate> delegate() const override {
    return delegate_.lock();
  }
  void setDelegate(std::weak_ptr<VZACustomEventBannerDelegate> delegate) override {
    delegate_ = std::move(delegate);
  }

 private:
  std::weak_ptr<VZACustomEventBannerDelegate> delegate_;
  PeerCustomEventPlay play_;
  std::shared_ptr<platform::ui::WebView> view_;
  // A tap on the banner's link: the click, and the app left for the address.
  const std::shared_ptr<PeerBannerLinks> links_ = std::make_shared<PeerBannerLinks>([this] {
    const std::shared_ptr<VZACustomEventBannerDelegate> delegate = delegate_.lock();
    if (!delegate || !view_) return;
    delegate->customEventBannerClickDidOccurInAd(*this, view_);
    // Looked up again because the click call may have set another delegate or none. The local
    // `delegate` keeps the old one alive, so an empty result here means it was taken off.
    if (const auto still = delegate_.lock()) still->customEventBannerWillLeaveApplication(*this);
  });
};

// The interstitial face loads as the banner face does and keeps the page until it is presented.
// Loading again replaces the stored page with a fresh one that has not been shown.
class PeerCustomEventInterstitial final
    : public VZACustomEventInterstitial,
      public std::enable_shared_from_this<PeerCustomEventInterstitial> {
 public:
  void requestInterstitialAd(const std::optional<std::string>& parameter,
                             const std::optional<std::string>&,
                             const std::shared_ptr<VZACustomEventRequest>&) override {
    const std::weak_ptr<PeerCustomEventInterstitial> weak = weak_from_this();
    // The click callback is left empty, so a plan's click_after does nothing for this face.
    play_.start(parameter,
                {[weak](const PeerPlayOutcome& outcome, bool) {
                   const std::shared_ptr<PeerCustomEventInterstitial> self = weak.lock();
                   const std::shared_ptr<VZACustomEventInterstitialDelegate> delegate =
                       self ? self->delegate_.lock() : nullptr;
                   if (!delegate) return;
                   if (outcome.kind == PeerPlayOutcome::Kind::Ad) {
                     self->interstitial_ = std::make_shared<PeerInterstitial>(outcome.html);
                     delegate->customEventInterstitialDidReceiveAd(*self, self->interstitial_);
                   } else {
                     delegate->customEventInterstitialDidFailAd(*self,
                                                                peerCustomEventError(outcome));
                   }
                 },
                 {}});
  }

  void presentFromRootViewController(
      const std::shared_ptr<platform::ui::ViewController>& controller) override {
    const std::shared_ptr<VZACustomEventInterstitialDelegate> delegate = delegate_.lock();
    // Presenting before an ad has arrived, or with no delegate, does nothing and tells nothing.
    if (!interstitial_ || !delegate) return;
    delegate->customEventInterstitialWillPresent(*this);
    const std::weak_ptr<PeerCustomEventInterstitial> weak = weak_from_this();
    // Makes a callback out of a delegate method, so that both close events share the same checks.
    // The delegate is looked up when the event comes, not when the page is shown, and an event
    // whose owner or delegate is gone goes untold.
    auto tell =
        [weak](void (VZACustomEventInterstitialDelegate::*event)(VZACustomEventInterstitial&)) {
          return [weak, event] {
            const std::shared_ptr<PeerCustomEventInterstitial> self = weak.lock();
            if (auto delegate = self ? self->delegate_.lock() : nullptr) {
              ((*delegate).*event)(*self);
            }
          };
        };
    interstitial_->present(
        controller, tell(&VZACustomEventInterstitialDelegate::customEventInterstitialWillDismiss),
        tell(&VZACustomEventInterstitialDelegate::customEventInterstitialDidDismiss));
  }

  std::shared_ptr<VZACustomEventInterstitialDelegate> delegate() const override {
    return delegate_.lock();
  }
  void setDelegate(std::weak_ptr<VZACustomEventInterstitialDelegate> delegate) override {
    delegate_ = std::move(delegate);
  }

 private:
  std::weak_ptr<VZACustomEventInterstitialDelegate> delegate_;
  PeerCustomEventPlay play_;
  std::shared_ptr<PeerInterstitial> interstitial_;
};

// The same adapter class serves both registered names; `current` is all that differs between their
// entries.
VZAMClassInfo peerAdapterClassInfo(bool current) {
  VZAMClassInfo info = adapterClassInfo<PeerTestAdapter>();
  info.speaksCurrentAdapterInterface = current;
  info.adapterVersion = [] { return std::string(kPeerTestAdapterVersion); };
  return info;
}

}  // namespace

// Call unregisterPeerTestAdapters() to take the names back out; its list has to match the names
// registered here.
void registerPeerTestAdapters() {
  VZAMClassRegistry::registerClass(std::string(kPeerTestAdapterName), peerAdapterClassInfo(true));
  VZAMClassRegistry::registerClass(std::string(kPeerOutdatedAdapterName),
                                   peerAdapterClassInfo(false));
  VZAMClassInfo customEvent;
  // Each call makes a fresh event, so no player, view or delegate is shared between requests. With
  // both factories in one entry, a single name serves banners and interstitials.
  customEvent.makeCustomEventBanner = []() -> std::shared_ptr<VZACustomEventBanner> {
    return std::make_shared<PeerCustomEventBanner>();
  };
  customEvent.makeCustomEventInterstitial = []() -> std::shared_ptr<VZACustomEventInterstitial> {
    return std::make_shared<PeerCustomEventInterstitial>();
  };
  VZAMClassRegistry::registerClass(std::string(kPeerCustomEventName), std::move(customEvent));
}

void unregisterPeerTestAdapters() {
  for (const std::string_view name :
       {kPeerTestAdapterName, kPeerOutdatedAdapterName, kPeerCustomEventName}) {
    VZAMClassRegistry::unregisterClass(std::string(name));
  }
}

}  // namespace tidora
