/*
 * Checks who hears each event of the delegate manager, in what order and on which thread.
 * Recording delegates append a text for every call they override, and the tests compare those
 * lists exactly, so a missing, extra or repeated call fails. A table of nine events drives the
 * first two tests through a fixture with a banner but no interstitial; the ordering test builds
 * its own manager with both. The threading tests report from a background thread while the main
 * run loop turns, and the last test destroys the manager from inside a callback.
 */
#include "sdk/ads/VZADelegateManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "sdk/ads/VZABannerView.h"
#include "sdk/ads/VZAInterstitial.h"

namespace tidora {
namespace {

using platform::RunLoop;

// Writes down each call it gets, with whether it ran on the main thread.
class ManagerRecordingDelegate : public VZABannerViewDelegate,
                                 public VZAAppEventDelegate,
                                 public VZASwipeableBannerViewDelegate {
 public:
  // The two adView overloads below come from different protocols: the one with an error is the
  // banner's failure, the one with two strings an app event. Their texts differ, so a mix-up shows
  // in the list.
  void adViewDidReceiveAd(VZABannerView&) override { note("receive"); }
  void adView(VZABannerView&, const VZARequestError& error) override {
    note("fail " + std::to_string(error.code));
  }
  void adViewWillPresentScreen(VZABannerView&) override { note("willPresent"); }
  void adViewWillDismissScreen(VZABannerView&) override { note("willDismiss"); }
  void adViewDidDismissScreen(VZABannerView&) override { note("didDismiss"); }
  void adViewWillLeaveApplication(VZABannerView&) override { note("willLeave"); }
  void adView(VZABannerView&, const std::string& name, const std::string& info) override {
    note("appEvent " + name + "=" + info);
  }
  void adViewDidActivateAd(VZABannerView&) override { note("activate"); }
  void adViewDidDeactivateAd(VZABannerView&) override { note("deactivate"); }

  std::vector<std::string> calls;
  // Runs parallel to `calls`: entry i tells whether call i ran on the main thread.
  std::vector<bool> onMain;
  std::function<void()> onCall;

 private:
  // The call is written down before onCall runs, so the record is complete even when the hook lets
  // go of the manager.
  void note(std::string call) {
    calls.push_back(std::move(call));
    onMain.push_back(platform::isMainThread());
    if (onCall) onCall();
  }
};

// Hears only that an ad came and that the app is left.
class ManagerPartialDelegate : public VZABannerViewDelegate {
 public:
  void adViewDidReceiveAd(VZABannerView&) override { calls.push_back("receive"); }
  void adViewWillLeaveApplication(VZABannerView&) override { calls.push_back("willLeave"); }
  std::vector<std::string> calls;
};

// Holds the strong references that the manager lacks: resetting `recorder` or `banner` really
// makes it go. The members are made before the constructor body runs, so the setters receive live
// objects. One recorder serves as banner, app-event and swipe delegate at once.
struct ManagerFixture {
  ManagerFixture() {
    manager->setBannerDelegate(recorder);
    manager->setAdView(banner);
    manager->setAppEventDelegate(recorder);
    manager->setSwipeDelegate(recorder);
  }
  std::shared_ptr<VZADelegateManager> manager = VZADelegateManager::create();
  std::shared_ptr<VZABannerView> banner = VZABannerView::createForNib({});
  std::shared_ptr<ManagerRecordingDelegate> recorder = std::make_shared<ManagerRecordingDelegate>();
};

struct ManagerEventCase {
  const char* name;
  std::function<void(VZADelegateManager&, VZABannerView&)> report;
  const char* recorded;  // what the full delegate hears
  bool partialHears;     // whether the partial delegate hears it
};

// One row per reporting method. The generic lambdas take the manager and the banner, though the
// app event alone uses the banner, because its method wants one as an argument.
const std::vector<ManagerEventCase>& managerEvents() {
  static const std::vector<ManagerEventCase> cases = {
      {"didReceiveAd", [](auto& m, auto&) { m.didReceiveAd(); }, "receive", true},
      {"didFail",
       [](auto& m, auto&) {
         // The code 2 comes back through error.code as "fail 2", which shows that the error itself
         // reached the delegate.
         m.didFailToReceiveAdWithError(VZARequestError(2, nullptr, 0, std::nullopt));
       },
       "fail 2", false},
      {"willPresent", [](auto& m, auto&) { m.willPresentScreen(); }, "willPresent", false},
      {"willDismiss", [](auto& m, auto&) { m.willDismissScreen(); }, "willDismiss", false},
      {"didDismiss", [](auto& m, auto&) { m.didDismissScreen(); }, "didDismiss", false},
      {"willLeave", [](auto& m, auto&) { m.willLeaveApplication(); }, "willLeave", true},
      {"appEvent", [](auto& m, auto& v) { m.adView(v, "level", "3"); }, "appEvent level=3", false},
      {"activate", [](auto& m, auto&) { m.didActivateAd(); }, "activate", false},
      {"deactivate", [](auto& m, auto&) { m.didDeactivatedAd(); }, "deactivate", false},
  };
  return cases;
}

TEST(VZADelegateManagerTest, EachEventReachesTheMethodsADelegateOverridesAndNoOthers) {
  for (const auto& c : managerEvents()) {
    SCOPED_TRACE(c.name);
    ManagerFixture f;
    auto partial = std::make_shared<ManagerPartialDelegate>();
    c.report(*f.manager, *f.banner);
    EXPECT_EQ(f.recorder->calls, std::vector<std::string>{c.recorded});
    // The test body runs on the main thread, so this holds for app and swipe events too; the
    // background tests below tell the two kinds apart.
    EXPECT_EQ(f.recorder->onMain, std::vector<bool>{true});

    // Replaces the banner delegate only. App and swipe events still go to the recorder, so the
    // partial delegate hears none of them, and of the life-cycle events just the two it overrides.
    f.manager->setBannerDelegate(partial);
    c.report(*f.manager, *f.banner);
    EXPECT_EQ(partial->calls,
              c.partialHears ? std::vector<std::string>{c.recorded} : std::vector<std::string>{});
  }
}

TEST(VZADelegateManagerTest, GoneDelegatesAndAGoneBannerAreSkipped) {
  for (const auto& c : managerEvents()) {
    SCOPED_TRACE(c.name);
    ManagerFixture f;
    // An empty weak pointer locks to null just as that of a destroyed banner does. f.banner itself
    // stays alive, for the app event to pass.
    f.manager->setAdView(std::weak_ptr<VZABannerView>());
    c.report(*f.manager, *f.banner);
    // App events name their banner themselves; the rest need the manager's.
    EXPECT_EQ(f.recorder->calls.size(), std::string(c.name) == "appEvent" ? 1u : 0u);

    ManagerFixture g;
    std::weak_ptr<ManagerRecordingDelegate> gone = g.recorder;
    g.recorder.reset();
    // Proves that the manager did not retain its delegate: had it kept a strong reference, the
    // recorder would still exist after the reset.
    ASSERT_TRUE(gone.expired());
    c.report(*g.manager, *g.banner);  // nobody to call, and nothing breaks
  }
}

// Writes into a shared list which interstitial delegate heard what.
class ManagerInterstitialListener : public VZAInterstitialDelegate {
 public:
  // Keeps a reference to the caller's list, so that several listeners write into one sequence; the
  // list must outlive them.
  ManagerInterstitialListener(std::string who, std::vector<std::string>& order)
      : who_(std::move(who)), order_(order) {}
  void interstitialDidReceiveAd(VZAInterstitial&) override { order_.push_back(who_ + " receive"); }
  void interstitial(VZAInterstitial&, const VZARequestError& error) override {
    order_.push_back(who_ + " fail " + std::to_string(error.code));
  }
  void interstitialWillDismissScreen(VZAInterstitial&) override {
    order_.push_back(who_ + " willDismiss");
  }

 private:
  std::string who_;
  std::vector<std::string>& order_;
};

// Does not override the dismissal, so willDismiss adds no banner entry to the shared list.
class ManagerOrderedBannerDelegate : public VZABannerViewDelegate {
 public:
  explicit ManagerOrderedBannerDelegate(std::vector<std::string>& order) : order_(order) {}
  void adViewDidReceiveAd(VZABannerView&) override { order_.push_back("banner receive"); }
  void adView(VZABannerView&, const VZARequestError& error) override {
    order_.push_back("banner fail " + std::to_string(error.code));
  }

 private:
  std::vector<std::string>& order_;
};

TEST(VZADelegateManagerTest, TheBannerDelegateHearsFirstThenTheLibrarysThenThePublishers) {
  std::vector<std::string> order;
  auto manager = VZADelegateManager::create();
  auto banner = VZABannerView::createForNib({});
  auto interstitial = VZAInterstitial::create();
  auto bannerDelegate = std::make_shared<ManagerOrderedBannerDelegate>(order);
  auto splash = std::make_shared<ManagerInterstitialListener>("library", order);
  auto publisher = std::make_shared<ManagerInterstitialListener>("publisher", order);
  manager->setBannerDelegate(bannerDelegate);
  manager->setAdView(banner);
  manager->setInterstitial(interstitial);
  // The publisher's delegate is set before the library's, so the order checked below comes from
  // the delivery and not from the order of the setters.
  manager->setInterstitialDelegate(publisher);
  manager->setSdkInterstitialDelegate(splash);

  // Three events give eight entries: three for the receive, three for the failure and two for the
  // dismissal.
  manager->didReceiveAd();
  manager->didFailToReceiveAdWithError(VZARequestError(5, nullptr, 0, std::nullopt));
  manager->willDismissScreen();
  EXPECT_EQ(order,
            (std::vector<std::string>{"banner receive", "library receive", "publisher receive",
                                      "banner fail 5", "library fail 5", "publisher fail 5",
                                      "library willDismiss", "publisher willDismiss"}));

  // The splash controller stops listening; without an interstitial nobody of that side hears.
  order.clear();
  // `splash` is still alive here, so its silence comes from the cleared setting. The first report
  // then reaches banner and publisher, the second the banner alone.
  manager->setSdkInterstitialDelegate({});
  manager->didReceiveAd();
  manager->setInterstitial(std::weak_ptr<VZAInterstitial>());
  manager->didReceiveAd();
  EXPECT_EQ(order,
            (std::vector<std::string>{"banner receive", "publisher receive", "banner receive"}));
}

TEST(VZADelegateManagerTest, ALifeCycleEventFromAnotherThreadRunsOnMainBeforeTheReportReturns) {
  ManagerFixture f;
  std::atomic<bool> returned{false};
  std::atomic<size_t> callsSeenOnReturn{0};
  platform::runInBackground([&] {
    f.manager->didFailToReceiveAdWithError(VZARequestError(1, nullptr, 0, std::nullopt));
    // Read on the background thread right after the report returns: a count of 1 means the
    // delivery had already finished on the main thread.
    callsSeenOnReturn = f.recorder->calls.size();
    returned = true;
  });
  // Turning the main loop lets the delivery run. If the main thread merely blocked here, the
  // background report would wait for it without end.
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return returned.load(); }, 10));
  EXPECT_EQ(callsSeenOnReturn.load(), 1u);
  EXPECT_EQ(f.recorder->calls, std::vector<std::string>{"fail 1"});
  EXPECT_EQ(f.recorder->onMain, std::vector<bool>{true});
}

TEST(VZADelegateManagerTest, AppAndSwipeEventsRunOnTheCallersThread) {
  ManagerFixture f;
  std::atomic<bool> done{false};
  platform::runInBackground([&] {
    f.manager->adView(*f.banner, "level", "3");
    f.manager->didActivateAd();
    f.manager->didDeactivatedAd();
    // Set last, so the main thread reads the recorder's lists only after all three calls have
    // written to them.
    done = true;
  });
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return done.load(); }, 10));
  EXPECT_EQ(f.recorder->calls,
            (std::vector<std::string>{"appEvent level=3", "activate", "deactivate"}));
  EXPECT_EQ(f.recorder->onMain, (std::vector<bool>{false, false, false}));
}

TEST(VZADelegateManagerTest, ADelegateThatDropsTheSlotInItsCallbackEndsTheDeliverySafely) {
  ManagerFixture f;
  // The manager's last owner lets go from inside the call; the delivery must still end cleanly.
  std::weak_ptr<VZADelegateManager> weak = f.manager;
  // Drops the fixture's reference in mid-delivery. From then on the manager lives by the reference
  // that deliverOnMain took; without it, deliver would go on to read the interstitial members of a
  // destroyed object.
  f.recorder->onCall = [&f] { f.manager.reset(); };
  // A raw pointer, because a second shared_ptr here would keep the manager alive and defeat the
  // test.
  VZADelegateManager* manager = f.manager.get();
  manager->didReceiveAd();
  // The reference taken for the delivery ends with the call, so the manager is gone once
  // didReceiveAd returns.
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(f.recorder->calls, std::vector<std::string>{"receive"});
}

}  // namespace
}  // namespace tidora
