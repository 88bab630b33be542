/*
 * Drives banners through their public calls, then reads back what reached the slot, the delegate
 * manager, the publisher log and the delegate. The fixture gives each test a sandboxed home, a
 * virtual clock, a fixed device profile and a log recorder. A slot outlives its banner until the
 * main loop turns, so the fixture's teardown runs the loop briefly before those helpers go away.
 * The reload test loads a page from a local fake server and is skipped when there is no web
 * engine.
 */
#include "sdk/ads/VZABannerView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/FakeServer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "sdk/ads/AdsTestSupport.h"
#include "sdk/ads/FakeConnectionFactory.h"
#include "sdk/ads/VZAAdSize.h"
#include "sdk/ads/VZAClickTrackerCollection.h"
#include "sdk/ads/VZADelegateManager.h"
#include "sdk/ads/VZAMacros.h"
#include "sdk/ads/VZAObjectPrivate.h"
#include "sdk/ads/VZAPrivateUtilities.h"
#include "sdk/ads/ZODSwipeableBannerView.h"

namespace tidora {
namespace {

using platform::ui::Color;
using platform::ui::Rect;
using platform::ui::Size;

// Turns callbacks into text in the order they arrive, so a test can compare the whole history at
// once. The screen and leave-app callbacks keep their empty defaults and leave no trace in
// `events`.
class BannerRecordingDelegate : public VZABannerViewDelegate {
 public:
  void adViewDidReceiveAd(VZABannerView&) override { events.push_back("received"); }
  void adView(VZABannerView&, const VZARequestError& error) override {
    events.push_back("failed " + std::to_string(error.code) + ": " + error.localizedDescription());
  }
  std::vector<std::string> events;
};

// Pins the device, since the points of a smart size can depend on it; the tests expect 320x50 for
// the portrait one.
platform::DeviceProfile bannerPhoneProfile() {
  platform::DeviceProfile profile;
  profile.screenHeight = 480;
  profile.tablet = false;
  return profile;
}

bool sameAdSize(VZAAdSize a, VZAAdSize b) {
  return VZAAdSizeEqualToSize(a, b);
}

std::string sizeName(VZAAdSize size) {
  return NSStringFromVZAAdSize(size);
}

// The part of checkAdSize's log line that follows the size's name. It must match that text to the
// letter, as whole lines are compared.
const std::string kSizeLineTail =
    ". Please use one of the standard ad sizes or create a custom ad size using "
    "VZAAdSizeFromCGSize.";

class VZABannerViewTest : public ::testing::Test {
 protected:
  // Members are built before this body runs, so `log` already exists when it is handed over.
  VZABannerViewTest() { VZAMacros::setLogChecker(log); }
  // This body runs before the members are destroyed, so the loop turn below still has the sandbox
  // and the virtual clock in place.
  ~VZABannerViewTest() override {
    VZAMacros::setLogChecker({});
    // The side table lets go of a gone banner's slot on the next turn.
    platform::RunLoop::main().runFor(0.01);
  }

  // A banner as the app makes it: the phone banner's size, ad unit, controller and delegate.
  std::shared_ptr<VZABannerView> banner() {
    // The points of the phone banner map back to that standard size, so the banner starts with
    // kVZAAdSizeBanner and not a custom size. The negative y plays no part in the ad size.
    auto view = VZABannerView::create(Rect{{0, -10}, CGSizeFromVZAAdSize(kVZAAdSizeBanner)});
    view->setAdUnitID("a1f07c2e9b4d361");
    view->setRootViewController(controller);
    view->setDelegate(delegate);
    return view;
  }
  void settle() { platform::RunLoop::main().runFor(0.01); }

  // A slot keeps its statistics in the user defaults of the home.
  platform::testing::ScopedSandbox sandbox;
  platform::testing::ScopedVirtualClock clock{1000};
  testing::ScopedAdsDeviceProfile profile{bannerPhoneProfile()};
  std::shared_ptr<testing::PublisherLogLines> log = std::make_shared<testing::PublisherLogLines>();
  // The banner retains neither the controller nor the delegate, so the fixture owns both for the
  // length of a test.
  std::shared_ptr<platform::ui::ViewController> controller =
      std::make_shared<platform::ui::ViewController>();
  std::shared_ptr<BannerRecordingDelegate> delegate = std::make_shared<BannerRecordingDelegate>();
};

TEST_F(VZABannerViewTest, CreationGivesTheSizeOfTheFrameOrRefusesAnInvalidSize) {
  struct Case {
    const char* name;
    std::shared_ptr<VZABannerView> view;
    VZAAdSize size;
    Rect frame;
  };
  // The banners are all made while this array is filled, before the loop starts, so the empty-log
  // check after the loop covers every creation in the table.
  const Case cases[] = {
      {"banner frame", VZABannerView::create(Rect::make(0, 0, 320, 50)), kVZAAdSizeBanner,
       Rect::make(0, 0, 320, 50)},
      {"custom frame", VZABannerView::create(Rect::make(5, 6, 300, 100)),
       VZAAdSize{{300, 100}, kVZAAdSizeFlagCustom}, Rect::make(5, 6, 300, 100)},
      {"size", VZABannerView::createWithAdSize(kVZAAdSizeMediumRectangle),
       kVZAAdSizeMediumRectangle, Rect::make(0, 0, 300, 250)},
      {"size at origin", VZABannerView::createWithAdSize(kVZAAdSizeLeaderboard, {10, 20}),
       kVZAAdSizeLeaderboard, Rect::make(10, 20, 728, 90)},
      {"smart size", VZABannerView::createWithAdSize(kVZAAdSizeSmartBannerPortrait),
       kVZAAdSizeSmartBannerPortrait, Rect::make(0, 0, 320, 50)},
      {"ZOD", ZODBannerView::create(Rect::make(0, 0, 468, 60)), kVZAAdSizeFullBanner,
       Rect::make(0, 0, 468, 60)},
      {"swipeable", ZODSwipeableBannerView::createWithAdSize(kVZAAdSizeBanner), kVZAAdSizeBanner,
       Rect::make(0, 0, 320, 50)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.view, nullptr);
    // For the smart row this shows the guard in setAdSize at work: the frame becomes 320x50, yet
    // the ad size stays smart and does not turn into the plain banner size of the same points.
    EXPECT_TRUE(sameAdSize(c.view->adSize(), c.size)) << sizeName(c.view->adSize());
    EXPECT_EQ(c.view->frame(), c.frame);
    ASSERT_NE(c.view->objectPrivate(), nullptr);
    // Checks the link back from the slot, which commonInitializer sets up by handing the view to
    // createWithView.
    EXPECT_EQ(c.view->objectPrivate()->adView(), c.view);
    EXPECT_EQ(c.view->backgroundColor(), Color::clear());
  }
  // Has to come before the refusals below, which add lines to the same log.
  EXPECT_TRUE(log->lines.empty());

  EXPECT_EQ(VZABannerView::createWithAdSize(kVZAAdSizeInvalid), nullptr);
  // With an origin given, the refusal must still come before the move, as there is no view to
  // move.
  EXPECT_EQ(ZODBannerView::createWithAdSize(kVZAAdSizeInvalid, {1, 2}), nullptr);
  // Two refusals give two equal lines: makeWithAdSize returns before setAdSize could check the
  // size and log a second time.
  EXPECT_EQ(log->lines,
            std::vector<std::string>(
                2, "Unable to set adSize property with kVZAAdSizeInvalid" + kSizeLineTail));
}

// Each row starts from a new 320x50 banner and makes one change, so a row that expects
// kVZAAdSizeBanner and 320x50 afterwards is one where nothing about the size may change.
TEST_F(VZABannerViewTest, FrameAndBoundsChangesMakeNewAdSizesAndSizesSetTheFrame) {
  struct Case {
    const char* name;
    std::function<void(VZABannerView&)> change;
    VZAAdSize size;  // the ad size afterwards
    Size frameSize;  // the frame's size afterwards
    bool logged;     // whether the size line was logged
  };
  const Case cases[] = {
      {"same frame",
       [](auto& v) { v.setFrame(Rect::make(0, 0, 320, 50)); },
       kVZAAdSizeBanner,
       {320, 50},
       false},
      {"moved only",
       [](auto& v) { v.setFrame(Rect::make(7, 8, 320, 50)); },
       kVZAAdSizeBanner,
       {320, 50},
       false},
      {"taller frame",
       [](auto& v) { v.setFrame(Rect::make(0, 0, 320, 60)); },
       VZAAdSize{{320, 60}, kVZAAdSizeFlagCustom},
       {320, 60},
       false},
      {"frame of a standard size",
       [](auto& v) { v.setFrame(Rect::make(0, 0, 300, 250)); },
       kVZAAdSizeMediumRectangle,
       {300, 250},
       false},
      {"bounds",
       [](auto& v) { v.setBounds(Rect::make(0, 0, 728, 90)); },
       kVZAAdSizeLeaderboard,
       {728, 90},
       false},
      {"smart size",
       [](auto& v) { v.setAdSize(kVZAAdSizeSmartBannerPortrait); },
       kVZAAdSizeSmartBannerPortrait,
       {320, 50},
       false},
      {"custom size",
       [](auto& v) {
         // A custom size given directly and not derived from a frame; here the frame has to
         // follow, to 200x40.
         v.setAdSize(VZAAdSize{{200, 40}, kVZAAdSizeFlagCustom});
       },
       VZAAdSize{{200, 40}, kVZAAdSizeFlagCustom},
       {200, 40},
       false},
      {"invalid size",
       [](auto& v) { v.setAdSize(kVZAAdSizeInvalid); },
       kVZAAdSizeBanner,
       {320, 50},
       true},
      // Views read a negative extent as its length, so no frame forms the invalid size.
      {"negative frame",
       [](auto& v) { v.setFrame(Rect::make(0, 0, -1, -1)); },
       VZAAdSize{{1, 1}, kVZAAdSizeFlagCustom},
       {1, 1},
       false},
      {"frame not finite",
       [](auto& v) { v.setFrame(Rect::make(0, 0, std::numeric_limits<double>::infinity(), 50)); },
       kVZAAdSizeBanner,
       {320, 50},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each row, so that the count at the end belongs to this change alone.
    log->lines.clear();
    auto view = VZABannerView::create(Rect::make(0, 0, 320, 50));
    c.change(*view);
    EXPECT_TRUE(sameAdSize(view->adSize(), c.size)) << sizeName(view->adSize());
    // Looks at the slot's own type too, because adSize() also answers zeros when the slot is
    // missing or holds an interstitial type.
    EXPECT_TRUE(view->objectPrivate()->adType() == VZAAdType(c.size));
    EXPECT_EQ(view->frame().size.width, c.frameSize.width);
    EXPECT_EQ(view->frame().size.height, c.frameSize.height);
    EXPECT_EQ(view->intrinsicContentSize(), CGSizeFromVZAAdSize(view->adSize()));
    // Only the invalid size logs. A frame change passes through the same check, so a count of 0
    // there also shows that the size made from the frame was valid.
    EXPECT_EQ(log->lines.size(), c.logged ? 1u : 0u);
  }
}

TEST_F(VZABannerViewTest, AZODResizeKeepsTheOriginAndLeavesTheSlotsOtherSizesAlone) {
  auto view = ZODBannerView::create(Rect::make(4, 100, 320, 50));
  // Goes from 320x50 to 300x250, and the frame check below shows that the origin 4,100 is kept.
  view->resize(kVZAAdSizeMediumRectangle);
  EXPECT_TRUE(sameAdSize(view->adSize(), kVZAAdSizeMediumRectangle));
  EXPECT_EQ(view->frame(), Rect::make(4, 100, 300, 250));
  // A plain banner has no valid sizes; a ZOD one answers its list, boxes of other kinds too.
  EXPECT_FALSE(VZABannerView::create()->validAdSizes());
  // The second element is no size at all, yet the list comes back with both: skipping other kinds
  // is left to whoever reads the sizes.
  view->setValidAdSizes(std::vector<VZAAdSizeBox>{kVZAAdSizeBanner, platform::Value(7)});
  ASSERT_TRUE(view->validAdSizes());
  EXPECT_EQ(view->validAdSizes()->size(), 2u);
}

TEST_F(VZABannerViewTest, ARecordedImpressionPingsTheAdsManualImpressionURLs) {
  // Installed before the first recording, so that pings land in the fake, where they can be
  // counted.
  auto pings = testing::FakeConnectionFactory::install();
  auto view = ZODBannerView::create(Rect::make(0, 0, 320, 50));
  view->setEnableManualImpressions(true);
  view->recordImpression();
  EXPECT_EQ(pings->count(), 0u) << "no ad, nothing to count";
  const auto url = *platform::Url::parse("http://127.0.0.1:9/manual/1");
  view->objectPrivate()->addManualTrackingURLs({url});
  // Exactly one ping is expected after this call: the earlier recording, made without URLs, is not
  // caught up on once a URL is there.
  view->recordImpression();
  ASSERT_EQ(pings->count(), 1u);
  EXPECT_EQ(pings->at(0).request.url, url.absoluteString());
  // The tracker collection is shared by the whole process, so it is emptied, and the fake factory
  // taken out, before another test can meet either.
  VZAClickTrackerCollection::sharedInstance().cleanupTrackers();
  pings.reset();
  VZAMNSURLConnectionFactory::setSharedFactory(nullptr);
}

TEST_F(VZABannerViewTest, AChangedFrameReloadsTheLastRequestAndAZODResizeDoesNot) {
  std::string why;
  if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << "no web engine: " << why;
  // Shared state is reset here and again at the end, so this test neither inherits anything from
  // other loads nor leaves anything to them.
  testing::resetAdsSharedState();
  platform::FakeServer server;
  server.route("GET", "/ad", [](const platform::FakeRequest&) {
    auto answer = platform::FakeResponse::text("<html><body>an ad</body></html>");
    answer.contentType = "text/html";
    return answer;
  });
  const auto fetches = [&server] {
    size_t count = 0;
    // Adds 1 for a request to the ad's path and 0 for another, so anything else the page asks the
    // server for does not count as a load.
    for (const auto& request : server.requests()) count += request.path == "/ad";
    return count;
  };
  auto view = ZODBannerView::create(Rect::make(0, 0, 320, 50));
  view->setRootViewController(controller);
  view->setDelegate(delegate);
  const auto slot = view->objectPrivate();
  // Relies on the order of the slot's states: kStateAdLoading and whatever ranks after it count as
  // fetched.
  const auto fetched = [&slot] { return slot->state() >= VZAObjectPrivate::kStateAdLoading; };

  // The new height does make a new ad size and asks for a reload, but no request has been loaded
  // so far, so the slot must stay idle.
  view->setFrame(Rect::make(0, 0, 320, 60));  // nothing to reload yet
  EXPECT_EQ(slot->state(), VZAObjectPrivate::kStateIdle);
  auto request = VZARequest::request();
  // Points the load at the fake server, so the ad's page comes from the route above.
  request->setAdditionalParameters(platform::Value::Dictionary{{"_requestUrl", server.url("/ad")}});
  view->loadRequest(request);
  ASSERT_TRUE(platform::RunLoop::main().runUntil(fetched, 60));
  EXPECT_EQ(fetches(), 1u);

  view->resize(kVZAAdSizeMediumRectangle);
  // Gives a wrongly started reload a second to reach the server; checking at once would pass even
  // if one were on its way.
  platform::RunLoop::main().runFor(1);
  EXPECT_EQ(fetches(), 1u) << "a resize keeps the ad";
  EXPECT_TRUE(sameAdSize(view->adSize(), kVZAAdSizeMediumRectangle));

  // The frame goes from 300x250 to 320x50, which boundsSizeDidChange turns into setAdSize with a
  // reload, unlike the resize above.
  view->setFrame(Rect::make(0, 0, 320, 50));
  EXPECT_TRUE(sameAdSize(view->adSize(), kVZAAdSizeBanner));
  // Both conditions are needed: fetched() alone could still hold from the first load, and the
  // count alone says only that the server saw the request.
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return fetches() == 2 && fetched(); }, 60));
  // The local `slot` still owns the slot controller here, so it is the banner's destructor, not
  // the slot's end, that stops its work before the shared state is reset.
  view.reset();
  platform::RunLoop::main().runFor(0.01);
  testing::resetAdsSharedState();
}

TEST_F(VZABannerViewTest, AnyAlphaButZeroShowsTheBannerOpaque) {
  auto view = VZABannerView::create(Rect::make(0, 0, 320, 50));
  platform::ui::View plain;
  // Traced through alphaForSetting, 0.5 gives 1, 0.0 gives 0, 0.01 gives 1 and 1.0 gives 1. The
  // zero in the middle also shows that a hidden banner comes back fully opaque. The plain view is
  // the control.
  for (double alpha : {0.5, 0.0, 0.01, 1.0}) {
    view->setAlpha(alpha);
    plain.setAlpha(alpha);
    EXPECT_EQ(view->alpha(), alpha == 0 ? 0 : 1) << alpha;
    EXPECT_EQ(plain.alpha(), alpha) << "other views keep their alpha";
  }
}

TEST_F(VZABannerViewTest, ALoadWithoutRootControllerIsRefusedWithCodeZeroAtOnce) {
  auto view = banner();
  // Takes away the controller that banner() has set; the delegate stays, so it can hear of the
  // refusal.
  view->setRootViewController({});
  view->loadRequest(VZARequest::request());
  // Searches for the line instead of comparing the whole log, so other lines do not matter here.
  EXPECT_NE(std::find(log->lines.begin(), log->lines.end(),
                      "Must set the rootViewController property of VZABannerView before calling "
                      "loadRequest:"),
            log->lines.end());
  // The main loop has not run since the load, so the failure must have arrived inside loadRequest
  // itself. Comparing the full list also rules out a second event.
  EXPECT_EQ(delegate->events,
            std::vector<std::string>{"failed 0: Request Error: Invalid ad request parameter(s).  "
                                     "Check the Xcode console for details."});
  // An idle slot without a request shows that the banner refused the load before handing it on.
  EXPECT_EQ(view->objectPrivate()->state(), VZAObjectPrivate::kStateIdle);
  EXPECT_EQ(view->objectPrivate()->request(), nullptr) << "no load started";
}

TEST_F(VZABannerViewTest, SettingsGoToTheSlotAndTheDelegateManager) {
  auto view = ZODSwipeableBannerView::create(Rect::make(0, 0, 320, 50));
  const auto slot = view->objectPrivate();
  const auto manager = view->delegateManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager, slot->delegateManager());
  EXPECT_NE(slot->activationView(), nullptr) << "a swipeable banner's slot has the overlay";

  // One object plays all the delegate roles. Its bases sit at different addresses, so the checks
  // below cast to the base in question before they compare pointers.
  struct AllDelegates : BannerRecordingDelegate,
                        VZAAppEventDelegate,
                        VZAAdSizeDelegate,
                        VZASwipeableBannerViewDelegate {};
  auto all = std::make_shared<AllDelegates>();
  view->setAdUnitID("unit-7");
  view->setRootViewController(controller);
  view->setAppEventDelegate(all);
  view->setAdSizeDelegate(all);
  view->setEnableManualImpressions(true);
  view->setSwipeDelegate(all);
  EXPECT_EQ(manager->adView(), view) << "the swipe delegate's setter names the banner";
  // Clears the view that setSwipeDelegate has just named; otherwise the later adView() check would
  // pass even if setDelegate did not name the banner.
  manager->setAdView(std::weak_ptr<VZABannerView>());
  view->setDelegate(all);

  EXPECT_EQ(slot->adUnitID(), "unit-7");
  EXPECT_EQ(view->adUnitID(), "unit-7");
  EXPECT_EQ(slot->rootViewController(), controller);
  EXPECT_EQ(view->rootViewController(), controller);
  EXPECT_EQ(manager->bannerDelegate().get(), static_cast<VZABannerViewDelegate*>(all.get()));
  EXPECT_EQ(manager->adView(), view);
  EXPECT_EQ(view->appEventDelegate().get(), static_cast<VZAAppEventDelegate*>(all.get()));
  EXPECT_EQ(slot->adSizeDelegate().get(), static_cast<VZAAdSizeDelegate*>(all.get()));
  EXPECT_TRUE(slot->manualImpressionsEnabled());
  EXPECT_EQ(view->swipeDelegate().get(), static_cast<VZASwipeableBannerViewDelegate*>(all.get()));
  EXPECT_EQ(view->webView(), slot->webView());
  EXPECT_FALSE(view->hasAutoRefreshed());
}

TEST_F(VZABannerViewTest, ABannerFromALayoutFileGetsItsSlotOnAwakeningAndKeepsItsFrame) {
  auto view = VZABannerView::createForNib(Rect::make(0, 0, 300, 100));
  EXPECT_EQ(view->objectPrivate(), nullptr);
  EXPECT_TRUE(sameAdSize(view->adSize(), VZAAdSize{{0, 0}, 0}));
  // Dropped, not put off: after awakening the ad size is the frame's 300x100 and not this banner
  // size.
  view->setAdSize(kVZAAdSizeBanner);  // nothing without a slot
  EXPECT_EQ(view->frame(), Rect::make(0, 0, 300, 100));

  view->awakeFromNib();
  ASSERT_NE(view->objectPrivate(), nullptr);
  EXPECT_TRUE(sameAdSize(view->adSize(), VZAAdSize{{300, 100}, kVZAAdSizeFlagCustom}));
  EXPECT_EQ(view->frame(), Rect::make(0, 0, 300, 100));
}

TEST_F(VZABannerViewTest, AGoneBannerCancelsItsSlotForGoodAndLetsGoOfIt) {
  auto view = banner();
  // Weak, so that the test itself does not keep the slot alive and the last check can see it go.
  std::weak_ptr<VZAObjectPrivate> slot = view->objectPrivate();
  // Taken while the banner exists and used afterwards only as a lookup key, never to reach the
  // object.
  const void* key = view.get();
  view.reset();
  ASSERT_FALSE(slot.expired()) << "kept for the rest of this turn";
  EXPECT_EQ(slot.lock()->state(), VZAObjectPrivate::kStateCancelled);
  // The entry is gone at once although the slot still lives, so a lookup cannot find the slot of a
  // banner that no longer exists.
  EXPECT_EQ(VZAPrivateUtilities::privateObjectForKey(key), nullptr);
  settle();
  // Expiry after one turn shows that nothing but the side table was still holding the slot.
  EXPECT_TRUE(slot.expired());
}

}  // namespace
}  // namespace tidora
