/*
 * Drives the glue through real slots, with fake adapters in place of ad networks, caught pings and
 * a virtual clock. Most tests script an adapter's answer, hand the slot a JSON mediation response,
 * then compare the publisher's events, the slot's state, the adapters' call log and the ping URLs.
 * The answer has to be set before the response, because the adapter may be asked while the
 * response is read. Log checker, host roles and click trackers are shared by the whole process, so
 * the fixture resets them for the next test.
 */
#include "sdk/ads/VZAMToVZAGlue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/HostRoles.h"
#include "platform/ui/Window.h"
#include "sdk/ads/AdsTestSupport.h"
#include "sdk/ads/FakeConnectionFactory.h"
#include "sdk/ads/FakeMediationAdapter.h"
#include "sdk/ads/VZABannerView.h"
#include "sdk/ads/VZABannerViewDelegate.h"
#include "sdk/ads/VZAClickTrackerCollection.h"
#include "sdk/ads/VZAInterstitial.h"
#include "sdk/ads/VZAInterstitialDelegate.h"
#include "sdk/ads/VZAMAdManager.h"
#include "sdk/ads/VZAMacros.h"
#include "sdk/ads/VZAObjectPrivate.h"

namespace tidora {
namespace {

using platform::RunLoop;
using platform::ui::Rect;
using testing::FakeMediationAdapter;

// What the banner's publisher heard: "received", "error <code>: <message>", "will present",
// "will dismiss", "did dismiss", "leave".
class Publisher final : public VZABannerViewDelegate {
 public:
  void adViewDidReceiveAd(VZABannerView&) override { events.push_back("received"); }
  void adView(VZABannerView&, const VZARequestError& error) override {
    // Code and message go into one string, so a single comparison checks both.
    events.push_back("error " + std::to_string(error.code) + ": " + error.localizedDescription());
  }
  void adViewWillPresentScreen(VZABannerView&) override { events.push_back("will present"); }
  void adViewWillDismissScreen(VZABannerView&) override { events.push_back("will dismiss"); }
  void adViewDidDismissScreen(VZABannerView&) override { events.push_back("did dismiss"); }
  void adViewWillLeaveApplication(VZABannerView&) override { events.push_back("leave"); }
  std::vector<std::string> events;
};

const platform::Url kBase = *platform::Url::parse("http://127.0.0.1:9/ad");

// A 320 x 50 banner in a window, its slot mediating, fake adapters "AdapterA" and "AdapterB",
// pings caught, and a virtual clock.
class VZAMToVZAGlueTest : public ::testing::Test {
 protected:
  VZAMToVZAGlueTest() {
    // Comes before the banner is made, so that the banner does not start from what an earlier test
    // left in the shared state.
    testing::resetAdsSharedState();
    platform::HostRoles::shared().setOverride("adsping", "http://127.0.0.1:9");
    window_ = std::make_shared<platform::ui::Window>(Rect{{0, 0}, {320, 480}});
    banner_ = VZABannerView::create(Rect{{0, 0}, {320, 50}});
    // The delegate is set before any response is read, so the event list is complete from the
    // first callback.
    banner_->setDelegate(publisher_);
    window_->addSubview(banner_);
    slot_ = banner_->objectPrivate();
    slot_->setAdType(VZAAdType(kVZAAdSizeBanner), false);
    slot_->setAdUnitID("unit-7");
    slot_->setIsMediating(true);
    VZAMacros::setLogChecker(log_);
  }
  ~VZAMToVZAGlueTest() override {
    VZAMacros::setLogChecker({});
    // The slot is stopped while its banner still exists, and only then are the references dropped.
    slot_->cancelPendingAndFutureActions();
    banner_->removeFromSuperview();
    slot_.reset();
    banner_.reset();
    // Lets work that is already queued run while the fakes still exist; they are members and go
    // only after this body.
    RunLoop::main().runFor(0);
    VZAClickTrackerCollection::sharedInstance().cleanupTrackers();
    platform::HostRoles::shared().clearOverride("adsping");
    testing::resetAdsSharedState();
  }

  bool called(const std::string& call) const {
    const auto& calls = adapters_.board().calls;
    // The whole call text must match, size included, as in "AdapterA banner 320x50". Neither order
    // nor number of calls matters, so tests clear the list when an earlier call could satisfy the
    // check.
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
  void answerAtOnce(const std::string& name, std::function<void(FakeMediationAdapter&)> answer) {
    // Runs when the named adapter is asked for an ad. An adapter without an entry stays silent,
    // which leaves the slot fetching. Anything the answer captures by reference must outlive the
    // request.
    adapters_.board().onRequest[name] = std::move(answer);
  }
  // The slot reads a mediation response.
  // Records the names of the slots' full-screen notifications posted while the tokens live.
  static std::vector<platform::ObserverToken> observeFullScreenNotes(
      std::vector<std::string>& notes) {
    std::vector<platform::ObserverToken> tokens;
    for (const char* name : {VZAObjectPrivate::kWillPresentFullScreenNotification,
                             VZAObjectPrivate::kDidDismissFullScreenNotification}) {
      // The callback holds `notes` by reference, so callers declare the vector before the tokens;
      // the tokens then go first and no callback can reach a dead vector.
      tokens.push_back(platform::NotificationCenter::defaultCenter().addObserver(
          name, nullptr,
          [&notes](const platform::Notification& note) { notes.push_back(note.name); }));
    }
    return tokens;
  }
  void respond(const std::string& body) {
    // Calls the slot directly, so no ad request has to be sent first. The run loop turn that
    // follows delivers what the response queued.
    slot_->handleAdResponse(body, kBase);
    RunLoop::main().runFor(0);
  }

  // Member order matters: the sandbox, clock and fakes are in place before the constructor body
  // makes the banner, and they are destroyed after the banner and slot members.
  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_{1796600000};
  testing::ScopedFakeConnectionFactory pings_;
  // Only these two class names resolve to an adapter; a response naming another one, such as
  // "Gone", finds none.
  testing::ScopedFakeAdapters adapters_{{"AdapterA", "AdapterB"}};
  std::shared_ptr<Publisher> publisher_ = std::make_shared<Publisher>();
  std::shared_ptr<testing::PublisherLogLines> log_ = std::make_shared<testing::PublisherLogLines>();
  std::shared_ptr<platform::ui::Window> window_;
  std::shared_ptr<VZABannerView> banner_;
  std::shared_ptr<VZAObjectPrivate> slot_;
};

// Builds a response with one network and one adapter. oneNetwork("banner") gives
// {"ad_type":"banner","settings":{},"ad_networks":[{"id":"n1","data":"p","adapters":["AdapterA"]}]}.
// An empty type leaves the "ad_type" key out altogether. `settings` is pasted between the braces
// as it is, so it must be bare members such as "refresh":30.
std::string oneNetwork(const std::string& adType, const std::string& adapterClass = "AdapterA",
                       const std::string& settings = "") {
  std::string body = "{";
  if (!adType.empty()) body += R"("ad_type":")" + adType + R"(",)";
  return body + R"("settings":{)" + settings +
         R"(},"ad_networks":[{"id":"n1","data":"p","adapters":[")" + adapterClass + R"("]}]})";
}

// Calls the glue directly, so that the requested type can differ from the slot's own: the
// fixture's 320x50 slot also serves the interstitial rows.
TEST_F(VZAMToVZAGlueTest, TheServersAdTypeMustFitTheSlot) {
  // The expected messages take their size texts from the function the glue uses, so the rows check
  // the wording around a size and not its format.
  const std::string banner = NSStringFromVZAAdSize(kVZAAdSizeBanner);
  const std::string invalid = NSStringFromVZAAdSize(kVZAAdSizeInvalid);
  struct Row {
    const char* name;
    VZAAdType requested;
    std::string serverType;              // "" for none
    std::optional<std::string> failure;  // the code-10 message
    std::optional<std::string> warning;
    std::string asked;  // the adapter call when the type fits
  };
  const std::vector<Row> rows = {
      {"the same banner", VZAAdType(kVZAAdSizeBanner), "banner", {}, {}, "AdapterA banner 320x50"},
      {"a banner without a configured type",
       VZAAdType(kVZAAdSizeBanner),
       "",
       {},
       {},
       "AdapterA banner 320x50"},
      {"two standard banners of different sizes",
       VZAAdType(kVZAAdSizeBanner),
       "mrec",
       {},
       "Warning (banner size mismatch): Attempting to request " + banner +
           " but server configuration was for " + NSStringFromVZAAdSize(kVZAAdSizeMediumRectangle) +
           ".",
       "AdapterA banner 320x50"},
      {"a banner for an interstitial configuration",
       VZAAdType(kVZAAdSizeBanner),
       "interstitial",
       "Unable to request " + banner + " when server configuration was for an interstitial.",
       {},
       ""},
      {"an interstitial for a banner configuration",
       VZAAdType::forInterstitial(),
       "banner",
       "Unable to request an interstitial when server configuration was for " + banner + ".",
       {},
       ""},
      {"an interstitial without a configured type",
       VZAAdType::forInterstitial(),
       "",
       "Unable to request an interstitial when server configuration was for " + invalid + ".",
       {},
       ""},
      {"two interstitials",
       VZAAdType::forInterstitial(),
       "interstitial",
       {},
       {},
       "AdapterA interstitial"},
      {"a banner of an invalid size",
       VZAAdType(kVZAAdSizeInvalid),
       "banner",
       "Unable to request invalid ad type: " + invalid + ".",
       {},
       ""},
  };
  // One glue serves all rows. Each row after the first therefore also shows that a cancelled glue
  // can be used again, because requestAdWithType() sets the delegate that cancel() took away.
  const auto glue = slot_->adMediationGlue();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    publisher_->events.clear();
    log_->lines.clear();
    adapters_.board().calls.clear();
    glue->requestAdWithType(row.requested, testing::mediationConfig(oneNetwork(row.serverType)));
    RunLoop::main().runFor(0);
    if (row.failure) {
      EXPECT_EQ(publisher_->events, (std::vector<std::string>{"error 10: " + *row.failure}));
      EXPECT_EQ(slot_->state(), VZAObjectPrivate::kStateFailed);
      // The check fails before the waterfall starts, so no adapter may have been called.
      EXPECT_TRUE(adapters_.board().calls.empty());
    } else {
      // No answer is scripted, so a fitting row stays at the asking stage: the adapter was called
      // and the publisher has heard nothing yet.
      EXPECT_TRUE(publisher_->events.empty());
      EXPECT_TRUE(called(row.asked));
    }
    // Compares the whole log, so rows without a warning also prove that nothing was printed.
    EXPECT_EQ(log_->lines,
              row.warning ? std::vector<std::string>{*row.warning} : std::vector<std::string>{});
    // Ends the pass that a fitting row left open, before the next row clears the records.
    glue->cancel();
  }
}

TEST_F(VZAMToVZAGlueTest, AMediatedBannerTakesTheSlotAndItsEventsReachThePublisher) {
  std::shared_ptr<platform::ui::View> delivered;
  // The captured pointer is filled while respond() runs, when the adapter is asked.
  answerAtOnce("AdapterA",
               [&delivered](FakeMediationAdapter& a) { delivered = a.deliverBanner(); });
  std::vector<std::string> notes;
  const std::vector<platform::ObserverToken> tokens = observeFullScreenNotes(notes);
  // The refresh setting gives the slot the reload timer whose stopping and restarting is checked
  // below.
  respond(oneNetwork("banner", "AdapterA", R"("refresh":30)"));
  ASSERT_TRUE(delivered);
  EXPECT_EQ(slot_->state(), VZAObjectPrivate::kStateAdShown);
  EXPECT_EQ(slot_->mediatedAdView(), delivered);
  EXPECT_EQ(delivered->superview().get(), banner_.get());
  EXPECT_TRUE(slot_->isReloadTimerArmed());

  auto& adapter = *adapters_.adapter("AdapterA");
  // From here the test speaks as the network would, through the connector that the adapter was
  // given.
  adapter.connector().adapterWillPresentFullScreenModal(adapter);
  // Checked without a run loop turn: the timer must already be stopped when the will-present call
  // returns.
  EXPECT_FALSE(slot_->isReloadTimerArmed()) << "no reload under a full-screen ad";
  adapter.connector().adapterWillLeaveApplication(adapter);
  adapter.connector().adapterWillDismissFullScreenModal(adapter);
  adapter.connector().adapterDidDismissFullScreenModal(adapter);
  RunLoop::main().runFor(0);
  EXPECT_TRUE(slot_->isReloadTimerArmed());
  EXPECT_EQ(publisher_->events, (std::vector<std::string>{"received", "will present", "leave",
                                                          "will dismiss", "did dismiss"}));
  EXPECT_EQ(notes, (std::vector<std::string>{VZAObjectPrivate::kWillPresentFullScreenNotification,
                                             VZAObjectPrivate::kDidDismissFullScreenNotification}));
  const auto parameters = slot_->slotStats()->parameters();
  ASSERT_TRUE(parameters);
  // Asks only that the key is present, not for its value.
  EXPECT_TRUE(parameters->count("pclb"));
  // One tap, one click ping.
  size_t clicks = 0;
  for (size_t i = 0; i < pings_->count(); ++i)
    clicks += pings_->at(i).request.url.find("/clk?") != std::string::npos;
  // The ad both opened a modal and left the application, yet that counts as a single click. Other
  // pings may be in the list, so only URLs with the click path are counted.
  EXPECT_EQ(clicks, 1u);
}

TEST_F(VZAMToVZAGlueTest, APassWithoutAnAdFailsTheSlotWithCode9AndPingsTheSlotsExitCodes) {
  // Neither "Gone" nor "Lost" is a known adapter, so both networks fail without being asked, and
  // the waterfall ends without an ad.
  respond(R"({"settings":{"nofill_urls":["http://127.0.0.1:9/nf?x=@vz_xec@&r=@vz_adlocid@"]},)"
          R"("ad_networks":[{"id":"n1","adapters":["Gone"]},{"id":"n2","adapters":["Lost"]}]})");
  EXPECT_EQ(slot_->state(), VZAObjectPrivate::kStateFailed);
  ASSERT_EQ(publisher_->events.size(), 1u);
  // A search anchored at position 0 works as a starts-with test; the message after the code is
  // left open.
  EXPECT_EQ(publisher_->events[0].rfind("error 9: ", 0), 0u) << publisher_->events[0];
  ASSERT_EQ(pings_->count(), 1u);
  // Each of the two networks left exit code 4, joined as "4,4", and the slot's ad unit ID "unit-7"
  // fills the other placeholder. A single ping shows that the configured URL was used alone,
  // without the default no-fill one.
  EXPECT_EQ(pings_->at(0).request.url, "http://127.0.0.1:9/nf?x=4,4&r=unit-7");
  EXPECT_EQ(adapters_.board().made.size(), 0u);
}

TEST_F(VZAMToVZAGlueTest, AMediatedInterstitialIsKeptAndShownOnlyByAnInterstitialSlot) {
  answerAtOnce("AdapterA", [](FakeMediationAdapter& a) { a.deliverInterstitial(); });
  auto interstitialSlot = VZAObjectPrivate::createWithFrame(Rect{{0, 0}, {320, 480}});
  interstitialSlot->setIsMediating(true);
  interstitialSlot->handleAdResponse(oneNetwork("interstitial"), kBase);
  // No run loop turn comes before this, so the adapter's delivery must have reached the slot
  // within handleAdResponse().
  EXPECT_EQ(interstitialSlot->state(), VZAObjectPrivate::kStateAdShown);
  const auto object =
      std::static_pointer_cast<std::string>(interstitialSlot->mediatedInterstitial());
  ASSERT_TRUE(object);
  EXPECT_EQ(*object, "AdapterA interstitial object");
  // The glue hands the null controller on unchanged; the fake needs none to record the call.
  interstitialSlot->presentMediatedInterstitialFromRootViewController(nullptr);
  EXPECT_TRUE(called("AdapterA present"));

  // A banner slot never presents one.
  adapters_.board().calls.clear();
  // This slot has a banner type, so the glue returns before it reaches the manager. The list was
  // cleared above so that the earlier "present" cannot be mistaken for a new one.
  slot_->adMediationGlue()->presentInterstitialFromRootViewController(nullptr);
  EXPECT_FALSE(called("AdapterA present"));
  // The fixture's destructor knows only its own slot, so this one is cancelled by hand.
  interstitialSlot->cancelPendingAndFutureActions();
}

// What an interstitial's publisher heard: "received", "will present", "will dismiss",
// "did dismiss", "leave".
class InterstitialPublisher final : public VZAInterstitialDelegate {
 public:
  // Failures are not recorded here; a failed load would show as a missing "received".
  void interstitialDidReceiveAd(VZAInterstitial&) override { events.push_back("received"); }
  void interstitialWillPresentScreen(VZAInterstitial&) override {
    events.push_back("will present");
  }
  void interstitialWillDismissScreen(VZAInterstitial&) override {
    events.push_back("will dismiss");
  }
  void interstitialDidDismissScreen(VZAInterstitial&) override { events.push_back("did dismiss"); }
  void interstitialWillLeaveApplication(VZAInterstitial&) override { events.push_back("leave"); }
  std::vector<std::string> events;
};

// A network's interstitial, shown and closed by its adapter, reaches the interstitial's publisher
// as a full-screen ad does: the slots' reload timers hear of it, its impression is counted when
// it shows, and the publisher hears will-dismiss before did-dismiss even from an adapter that
// tells only did-dismiss.
TEST_F(VZAMToVZAGlueTest, AMediatedInterstitialsShowingReachesItsPublisherInOrder) {
  answerAtOnce("AdapterA", [](FakeMediationAdapter& a) { a.deliverInterstitial(); });
  std::vector<std::string> notes;
  const std::vector<platform::ObserverToken> tokens = observeFullScreenNotes(notes);
  auto publisher = std::make_shared<InterstitialPublisher>();
  auto interstitial = VZAInterstitial::create();
  interstitial->setAdUnitID("unit-8");
  interstitial->setDelegate(publisher);
  auto slot = interstitial->objectPrivate();
  slot->setIsMediating(true);
  slot->handleAdResponse(oneNetwork("interstitial"), kBase);
  RunLoop::main().runFor(0);
  // Stops the test here when the load failed, since every later step needs the adapter and its
  // delivered ad.
  ASSERT_EQ(slot->state(), VZAObjectPrivate::kStateAdShown);
  slot->presentMediatedInterstitialFromRootViewController(nullptr);
  ASSERT_TRUE(called("AdapterA present"));
  auto& adapter = *adapters_.adapter("AdapterA");
  adapter.connector().adapterWillPresentInterstitial(adapter);
  adapter.connector().adapterWillLeaveApplication(adapter);
  // No will-dismiss was sent before this, yet the publisher must hear one.
  // vzamDidDismissInterstitial() forwards did-dismiss alone, so the missing step does not come
  // from that method.
  adapter.connector().adapterDidDismissInterstitial(adapter);
  RunLoop::main().runFor(0);
  EXPECT_EQ(publisher->events, (std::vector<std::string>{"received", "will present", "leave",
                                                         "will dismiss", "did dismiss"}));
  // Two notifications for five publisher events: receiving, leaving and will-dismiss post none.
  EXPECT_EQ(notes, (std::vector<std::string>{VZAObjectPrivate::kWillPresentFullScreenNotification,
                                             VZAObjectPrivate::kDidDismissFullScreenNotification}));
  size_t impressions = 0;
  size_t clicks = 0;
  for (size_t i = 0; i < pings_->count(); ++i) {
    impressions += pings_->at(i).request.url.find("/imp?") != std::string::npos;
    clicks += pings_->at(i).request.url.find("/clk?") != std::string::npos;
  }
  EXPECT_EQ(impressions, 1u);
  EXPECT_EQ(clicks, 0u) << "leaving from an interstitial is no banner click";
  slot->cancelPendingAndFutureActions();
}

TEST_F(VZAMToVZAGlueTest, ASlotCancelledWhileANetworkIsAskedHearsTheNextConfiguration) {
  // AdapterA has no scripted answer, so the slot is still fetching when the cancel comes.
  respond(oneNetwork("banner", "AdapterA"));
  EXPECT_EQ(slot_->state(), VZAObjectPrivate::kStateFetching);
  ASSERT_TRUE(called("AdapterA banner 320x50"));
  // This is the cancel that allows later loads, unlike cancelPendingAndFutureActions(), which the
  // tests use for clean-up.
  slot_->cancelPendingActions();
  EXPECT_TRUE(called("AdapterA stop"));
  EXPECT_EQ(slot_->state(), VZAObjectPrivate::kStateIdle);
  EXPECT_FALSE(slot_->adMediationGlue()->mediationManager()->requesting());

  answerAtOnce("AdapterB", [](FakeMediationAdapter& a) { a.deliverBanner(); });
  respond(oneNetwork("banner", "AdapterB"));
  // The slot hears this ad only because the new request set the waterfall's delegate again after
  // the cancel.
  EXPECT_EQ(slot_->state(), VZAObjectPrivate::kStateAdShown);
  // One event for two passes: the cancelled one reported neither an ad nor an error.
  EXPECT_EQ(publisher_->events, (std::vector<std::string>{"received"}));
  // The silent network of the cancelled pass never comes back.
  RunLoop::main().runFor(60);
  EXPECT_EQ(slot_->state(), VZAObjectPrivate::kStateAdShown);
}

TEST_F(VZAMToVZAGlueTest, ANewBannerSizeStaysWithTheNetworkOnlyWhenItsAdapterResizes) {
  answerAtOnce("AdapterA", [](FakeMediationAdapter& a) { a.deliverBanner(); });
  respond(oneNetwork("banner"));
  const auto shown = slot_->mediatedAdView();
  ASSERT_TRUE(shown);
  // The glue refuses an interstitial type itself, whatever the adapter could do.
  EXPECT_FALSE(slot_->adMediationGlue()->changeAdTypeTo(VZAAdType::forInterstitial()));

  // With a resizing adapter the new size goes down through the glue, and the delivered view stays
  // in the banner.
  adapters_.board().resizes["AdapterA"] = true;
  slot_->setAdType(VZAAdType(kVZAAdSizeMediumRectangle), false);
  EXPECT_TRUE(called("AdapterA resize 300x250"));
  EXPECT_EQ(shown->superview().get(), banner_.get());

  adapters_.board().resizes["AdapterA"] = false;
  slot_->setAdType(VZAAdType(kVZAAdSizeLeaderboard), false);
  // The call list still holds the 300x250 resize, which is why this looks for the new size.
  EXPECT_FALSE(called("AdapterA resize 728x90"));
  // `shown` keeps the view alive, so the test can see that it was taken out of the banner.
  EXPECT_FALSE(shown->superview());
}

}  // namespace
}  // namespace tidora
