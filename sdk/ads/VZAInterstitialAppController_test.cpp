#include "sdk/ads/AdsTestSupport.h"
#include "sdk/ads/VZAInterstitialAppController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "sdk/ads/VZADelegateManager.h"
#include "sdk/ads/VZAInterstitial.h"
#include "sdk/ads/VZAMacros.h"
#include "sdk/ads/VZAObjectPrivate.h"
#include "sdk/ads/VZARequestError.h"
#include "sdk/ads/VZAViewController.h"
#include "sdk/ads/VZAWebAppViewController.h"
#include "src/common/ServedBannerTestSupport.h"

namespace tidora {
namespace {

using platform::RunLoop;
using platform::ui::Rect;
using platform::ui::View;

// The app as the splash finds it: a root controller whose view sits between two other views of
// the window (a view under it and a tip above it).
class SplashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ui::Application::shared().reset();
    VZAMacros::setLogChecker(log_);
    window_ = std::make_shared<platform::ui::Window>(Rect{{0, 0}, {320, 480}});
    window_->addSubview(under_);
    window_->setRootViewController(root_);
    window_->addSubview(tip_);
    window_->makeKeyAndVisible();
    before_ = window_->subviews();
    ASSERT_EQ(before_, (std::vector<std::shared_ptr<View>>{under_, root_->view(), tip_}));
  }
  void TearDown() override {
    RunLoop::main().runFor(60);
    VZAMacros::setLogChecker({});
    platform::ui::Application::shared().reset();
  }

  std::shared_ptr<VZAInterstitial> interstitial() {
    auto made = VZAInterstitial::create();
    made->setDelegate(publisher_);
    return made;
  }
  // A splash over the window listening to `ad`'s slot, as the splash load makes it, but with no
  // load under way: the tests play the slot's events themselves.
  std::shared_ptr<VZAInterstitialAppController> cover(const std::shared_ptr<VZAInterstitial>& ad,
                                                      int seconds = 5) {
    auto controller = VZAInterstitialAppController::create(window_, image_, seconds, ad);
    ad->delegateManager()->setSdkInterstitialDelegate(controller);
    return controller;
  }
  // The window shows the splash alone.
  void expectCovered(const std::shared_ptr<VZAInterstitialAppController>& controller) {
    EXPECT_EQ(window_->rootViewController(), controller);
    EXPECT_EQ(window_->subviews(), std::vector<std::shared_ptr<View>>{controller->view()});
    EXPECT_TRUE(platform::ui::Application::shared().isStatusBarHidden());
    EXPECT_FALSE(controller->hasRestoredWindow());
  }
  // The window is back as SetUp made it.
  void expectRestored() {
    EXPECT_EQ(window_->rootViewController(), root_);
    EXPECT_EQ(window_->subviews(), before_);
    EXPECT_FALSE(platform::ui::Application::shared().isStatusBarHidden());
  }
  static uint64_t statistic(VZAInterstitial& ad, const char* name) {
    return ad.objectPrivate()->slotStatistics().valueForParameter(name);
  }

  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_{1796600000};
  // Whatever a slot would fetch goes to a peer on the loopback.
  testing::ScopedServedBanners served_;
  std::shared_ptr<testing::PublisherLogLines> log_ = std::make_shared<testing::PublisherLogLines>();
  std::shared_ptr<testing::RecordingInterstitialDelegate> publisher_ = std::make_shared<testing::RecordingInterstitialDelegate>();
  std::shared_ptr<platform::ui::ViewController> root_ =
      std::make_shared<platform::ui::ViewController>();
  std::shared_ptr<View> under_ = std::make_shared<View>(Rect{{0, 0}, {320, 480}});
  std::shared_ptr<View> tip_ = std::make_shared<View>(Rect{{10, 400}, {300, 40}});
  std::shared_ptr<platform::ui::Image> image_ =
      platform::ui::Image::withPixels(2, 2, {0xff000000, 0xff000000, 0xff000000, 0xff000000});
  std::shared_ptr<platform::ui::Window> window_;
  std::vector<std::shared_ptr<View>> before_;
};

TEST_F(SplashTest, TheImageCoversTheWholeWindowUprightUntilTheTimeOut) {
  auto ad = interstitial();
  std::weak_ptr<VZAInterstitialAppController> weak;
  {
    auto controller = cover(ad, 3);
    weak = controller;
    EXPECT_EQ(controller->timeoutSeconds(), 3);
    EXPECT_TRUE(controller->isTimeoutArmed());
  }
  // Nobody but the splash itself keeps it.
  auto controller = weak.lock();
  ASSERT_TRUE(controller);
  expectCovered(controller);
  EXPECT_EQ(controller->view()->frame(), (Rect{{0, 0}, {320, 480}}));
  ASSERT_TRUE(controller->imageView());
  EXPECT_EQ(controller->imageView()->image(), image_);
  EXPECT_EQ(controller->imageView()->superview(), controller->view());
  EXPECT_TRUE(controller->shouldAutorotate());
  EXPECT_TRUE(controller->shouldAutorotateToInterfaceOrientation(
      platform::ui::InterfaceOrientation::Portrait));
  EXPECT_FALSE(controller->shouldAutorotateToInterfaceOrientation(
      platform::ui::InterfaceOrientation::LandscapeLeft));
  EXPECT_EQ(controller->supportedInterfaceOrientations(),
            platform::ui::kInterfaceOrientationMaskPortrait);
  controller.reset();

  // Whole seconds on the virtual clock: still covered just before, given up at the time-out.
  RunLoop::main().runFor(2.9);
  ASSERT_FALSE(weak.expired());
  expectCovered(weak.lock());
  EXPECT_TRUE(log_->lines.empty());
  RunLoop::main().runFor(0.2);
  EXPECT_TRUE(weak.expired());
  expectRestored();
}

TEST_F(SplashTest, ATimeOutRestoresLogsReportsCodeFiveAndLeavesTheSlotCancelled) {
  auto ad = interstitial();
  auto slot = ad->objectPrivate();
  std::weak_ptr<VZAInterstitialAppController> weak = cover(ad, 0);
  // Zero seconds gives up on the next turn of the main loop, not at once.
  ASSERT_FALSE(weak.expired());
  EXPECT_TRUE(log_->lines.empty());
  RunLoop::main().runFor(0.01);

  EXPECT_TRUE(weak.expired());
  expectRestored();
  EXPECT_EQ(log_->lines,
            (std::vector<std::string>{kInterstitialTimedOutMessage,
                                      VZARequestError::localizedStringForErrorCode(5)}));
  // The splash had stopped listening: only the publisher hears the code 5.
  EXPECT_EQ(publisher_->events, std::vector<std::string>{"error 5"});
  EXPECT_FALSE(ad->delegateManager()->sdkInterstitialDelegate());
  EXPECT_EQ(statistic(*ad, "aoi_timedout"), 1u);
  EXPECT_EQ(statistic(*ad, "aoi_nofill"), 0u);

  // The slot is stopped for good: an ad that would come now is never loaded nor shown.
  EXPECT_EQ(slot->state(), VZAObjectPrivate::kStateCancelled);
  ad->loadRequest(VZARequest::request());
  EXPECT_EQ(slot->state(), VZAObjectPrivate::kStateCancelled);
  ad->presentFromRootViewController(root_);
  EXPECT_FALSE(root_->presentedViewController());
  EXPECT_FALSE(ad->hasBeenUsed());
}

TEST_F(SplashTest, AFailedLoadRestoresAndOnlyNoFillIsCounted) {
  const struct {
    int code;
    bool noFill;
  } cases[] = {
      {kVZAErrorNoFill, true},
      {kVZAErrorNetworkError, false},
      {kVZAErrorServerError, false},
      {kVZAErrorMediationNoFill, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    publisher_->events.clear();
    log_->lines.clear();
    auto ad = interstitial();
    std::weak_ptr<VZAInterstitialAppController> weak = cover(ad, 5);
    ad->delegateManager()->didFailToReceiveAdWithError(VZARequestError::errorWithCode(c.code));
    EXPECT_TRUE(weak.expired());
    expectRestored();
    EXPECT_EQ(statistic(*ad, "aoi_nofill"), c.noFill ? 1u : 0u);
    EXPECT_FALSE(ad->delegateManager()->sdkInterstitialDelegate());
    EXPECT_EQ(publisher_->events, std::vector<std::string>{"error " + std::to_string(c.code)});

    // The time-out was stopped with it: nothing more happens later.
    RunLoop::main().runFor(10);
    EXPECT_TRUE(log_->lines.empty());
    EXPECT_EQ(statistic(*ad, "aoi_timedout"), 0u);
    EXPECT_EQ(publisher_->events.size(), 1u);
    expectRestored();
  }
}

TEST_F(SplashTest, TheReadyAdIsShownOverTheSplashAndClosingItRestoresTheWindow) {
  auto ad = interstitial();
  std::weak_ptr<VZAInterstitialAppController> weak = cover(ad, 5);
  const auto screen = ad->viewController();
  ad->objectPrivate()->changeState(VZAObjectPrivate::kStateAdShown);
  ad->delegateManager()->didReceiveAd();

  auto controller = weak.lock();
  ASSERT_TRUE(controller);
  EXPECT_FALSE(controller->isTimeoutArmed());
  EXPECT_TRUE(ad->hasBeenUsed());
  EXPECT_EQ(controller->presentedViewController(), screen);
  // The splash hears the ad before the publisher does, and presents it at once.
  EXPECT_EQ(publisher_->events, (std::vector<std::string>{"willPresent", "received"}));
  controller.reset();

  // The time-out has no say once the ad shows.
  RunLoop::main().runFor(30);
  EXPECT_FALSE(weak.expired());
  EXPECT_EQ(ad->objectPrivate()->state(), VZAObjectPrivate::kStateAdShown);
  EXPECT_TRUE(log_->lines.empty());

  screen->relinquishScreen();
  RunLoop::main().runFor(5);
  EXPECT_TRUE(weak.expired());
  expectRestored();
  EXPECT_EQ(publisher_->events,
            (std::vector<std::string>{"willPresent", "received", "willDismiss", "didDismiss"}));
  EXPECT_TRUE(root_->isOnScreen());
}

TEST_F(SplashTest, AnAdThatCannotBeShownGivesTheAppBackAtOnce) {
  auto ad = interstitial();
  std::weak_ptr<VZAInterstitialAppController> weak = cover(ad, 5);
  // Told of an ad while the slot has none ready: the time-out stops all the same.
  ad->objectPrivate()->changeState(VZAObjectPrivate::kStateAdLoading);
  ad->delegateManager()->didReceiveAd();
  EXPECT_TRUE(weak.expired());
  expectRestored();
  EXPECT_EQ(log_->lines,
            std::vector<std::string>{"Cannot present interstitial.  It is not ready."});
  EXPECT_FALSE(ad->delegateManager()->sdkInterstitialDelegate());
  EXPECT_FALSE(ad->hasBeenUsed());
}

TEST_F(SplashTest, TheWindowComesBackExactlyAsItWas) {
  const struct {
    const char* what;
    bool statusBarHidden;
    bool withRoot;
  } cases[] = {
      {"a shown status bar and a root", false, true},
      {"a hidden status bar stays hidden", true, true},
      {"no root controller gets none back", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto window = std::make_shared<platform::ui::Window>(Rect{{0, 0}, {200, 300}});
    auto root = std::make_shared<platform::ui::ViewController>();
    auto first = std::make_shared<View>();
    auto second = std::make_shared<View>();
    window->addSubview(first);
    if (c.withRoot) window->setRootViewController(root);
    window->addSubview(second);
    const auto before = window->subviews();
    auto& application = platform::ui::Application::shared();
    application.setStatusBarHidden(c.statusBarHidden);

    auto ad = interstitial();
    auto controller = VZAInterstitialAppController::create(window, image_, 5, ad);
    EXPECT_EQ(window->rootViewController(), controller);
    EXPECT_EQ(window->subviews(), std::vector<std::shared_ptr<View>>{controller->view()});
    EXPECT_EQ(controller->view()->frame(), (Rect{{0, 0}, {200, 300}}));
    EXPECT_TRUE(application.isStatusBarHidden());
    EXPECT_FALSE(first->superview());

    controller->interstitialWillDismissScreen(*ad);
    EXPECT_TRUE(controller->hasRestoredWindow());
    EXPECT_EQ(window->subviews(), before);
    EXPECT_EQ(window->rootViewController(),
              c.withRoot ? root : std::shared_ptr<platform::ui::ViewController>());
    EXPECT_EQ(application.isStatusBarHidden(), c.statusBarHidden);
    EXPECT_FALSE(controller->imageView()->superview());
    EXPECT_FALSE(controller->isTimeoutArmed());

    // A second restore (here after the app changed the window again) touches nothing.
    auto later = std::make_shared<View>();
    window->addSubview(later);
    application.setStatusBarHidden(!c.statusBarHidden);
    controller->restoreWindowAndRelease();
    controller->interstitialWillDismissScreen(*ad);
    EXPECT_EQ(window->subviews().back(), later);
    EXPECT_EQ(window->subviews().size(), before.size() + 1);
    EXPECT_EQ(application.isStatusBarHidden(), !c.statusBarHidden);

    // The restore let go of the splash's hold on itself.
    std::weak_ptr<VZAInterstitialAppController> weak = controller;
    controller.reset();
    EXPECT_TRUE(weak.expired());
  }
}

TEST_F(SplashTest, AFormerRootThatCannotComeBackLeavesNoSplashBehind) {
  auto ad = interstitial();
  std::weak_ptr<VZAInterstitialAppController> weak = cover(ad, 5);
  // Meanwhile the app moved its old root into a container elsewhere.
  auto container = std::make_shared<platform::ui::ViewController>();
  ASSERT_TRUE(container->addChildViewController(root_));
  ad->delegateManager()->willDismissScreen();
  EXPECT_TRUE(weak.expired());
  EXPECT_FALSE(window_->rootViewController());
  // The views it took still come back, in their order.
  EXPECT_EQ(window_->subviews(), before_);
}

TEST_F(SplashTest, AWindowGoneBeforeTheRestoreIsLeftAlone) {
  auto ad = interstitial();
  std::weak_ptr<VZAInterstitialAppController> weak = cover(ad, 1);
  window_.reset();
  RunLoop::main().runFor(2);
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(publisher_->events, std::vector<std::string>{"error 5"});
  EXPECT_FALSE(platform::ui::Application::shared().isStatusBarHidden());
}

// The restore lets go of the splash; when the splash was the last owner of itself and of the
// interstitial (the publisher kept neither), the time-out still has to report the error and
// cancel the interstitial after it. Under the address sanitizer a time-out that used either
// after the restore fails here.
TEST_F(SplashTest, ATimeOutOwningTheLastReferencesFinishesItsWork) {
  std::weak_ptr<VZAInterstitial> weakAd;
  std::weak_ptr<VZAObjectPrivate> weakSlot;
  VZAInterstitialAppController* raw = nullptr;
  {
    auto ad = interstitial();
    weakAd = ad;
    weakSlot = ad->objectPrivate();
    raw = cover(ad, 5).get();
  }
  ASSERT_FALSE(weakAd.expired());
  raw->timeout();
  EXPECT_TRUE(weakAd.expired());
  expectRestored();
  EXPECT_EQ(publisher_->events, std::vector<std::string>{"error 5"});
  EXPECT_EQ(log_->lines.front(), kInterstitialTimedOutMessage);
  // The slot outlives the interstitial until the next turn; it was cancelled for good.
  if (auto slot = weakSlot.lock()) {
    EXPECT_EQ(slot->state(), VZAObjectPrivate::kStateCancelled);
  }
}

}  // namespace
}  // namespace tidora
