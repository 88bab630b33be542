/*
 * Drives full-screen ad controllers through presentation, refusal, nesting, dismissal and the
 * app's return, and checks what the app and the publisher see. The screen fixture puts a root
 * controller in a key window and gives the controllers it makes one shared delegate manager, so
 * publisher calls gather in one list and process-wide notifications in another. Time is virtual:
 * an animated transition finishes only when a test runs the main run loop. Checks placed before
 * runFor therefore see the transition under way, and those after it see the settled state.
 */
#include "sdk/ads/VZAViewController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/ui/AppDriver.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "sdk/ads/AdsTestSupport.h"
#include "sdk/ads/VZABannerView.h"
#include "sdk/ads/VZADelegateManager.h"
#include "sdk/ads/VZAMacros.h"

namespace tidora {
namespace {

using platform::RunLoop;
using platform::ui::Application;
using platform::ui::InterfaceOrientation;

// The match is exact: case, surrounding spaces and longer words all give 0. The setter ignores 0,
// as the next test shows, so passing an unknown word's result on leaves the earlier setting in
// place.
TEST(VZAViewControllerTest, OrientationFromStringKnowsThreeWordsExactly) {
  struct Case {
    const char* text;
    int orientation;
  };
  const Case cases[] = {
      {"any", 1},      {"portrait", 2},  {"landscape", 3},     {"", 0},
      {"Portrait", 0}, {" portrait", 0}, {"landscapeLeft", 0}, {"2", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VZAViewController::orientationFromString(c.text), c.orientation) << c.text;
  }
}

// The mask has one bit per orientation, 1 shifted by its value: portrait alone is 2, the two
// landscapes are 8 + 16 = 24, and all four make 2 + 4 + 8 + 16 = 30.
TEST(VZAViewControllerTest, RotationFollowsTheSupportedOrientations) {
  struct Case {
    int supported;
    std::vector<InterfaceOrientation> accepted;
    unsigned mask;
  };
  const std::vector<InterfaceOrientation> all = {
      InterfaceOrientation::Portrait, InterfaceOrientation::PortraitUpsideDown,
      InterfaceOrientation::LandscapeLeft, InterfaceOrientation::LandscapeRight};
  const Case cases[] = {
      {1, all, 30},
      {2, {InterfaceOrientation::Portrait}, 2},
      {3, {InterfaceOrientation::LandscapeLeft, InterfaceOrientation::LandscapeRight}, 24},
      // An orientation the server does not name turns every way, like "any".
      {7, all, 30},
  };
  for (const Case& c : cases) {
    auto controller = std::make_shared<VZAViewController>();
    controller->setSupportedOrientations(c.supported);
    // Comes after the real value, so the following check shows that value surviving a zero.
    controller->setSupportedOrientations(0);  // ignored
    EXPECT_EQ(controller->supportedOrientations(), c.supported);
    EXPECT_TRUE(controller->shouldAutorotate());
    EXPECT_EQ(controller->supportedInterfaceOrientations(), c.mask) << c.supported;
    // The per-orientation question and the mask are two forms of one rule and must agree, so all
    // four orientations are asked, the refused ones too.
    for (InterfaceOrientation orientation : all) {
      const bool accepted =
          std::find(c.accepted.begin(), c.accepted.end(), orientation) != c.accepted.end();
      EXPECT_EQ(controller->shouldAutorotateToInterfaceOrientation(orientation), accepted)
          << c.supported << " " << static_cast<int>(orientation);
    }
  }
}

// Hears what a banner's publisher hears of the screen.
class FullScreenPublisher : public VZABannerViewDelegate {
 public:
  void adViewWillPresentScreen(VZABannerView&) override { calls.push_back("willPresent"); }
  void adViewWillDismissScreen(VZABannerView&) override { calls.push_back("willDismiss"); }
  void adViewDidDismissScreen(VZABannerView&) override { calls.push_back("didDismiss"); }
  std::vector<std::string> calls;
};

// A full-screen controller that answers the return to the app as told.
class FullScreenStaying : public VZAViewController {
 public:
  explicit FullScreenStaying(bool dismiss) : dismiss_(dismiss) {}
  // Asked when the app comes back to the foreground; false keeps the ad on screen. The answer is
  // fixed per object, so an outer and an inner controller can answer differently in one test.
  bool shouldDismissOnAppClose() override { return dismiss_; }

 private:
  bool dismiss_;
};

// An app on screen (a root controller in the key window) whose status bar shows, and the
// process-wide notifications and publisher calls written into one log.
class VZAViewControllerScreenTest : public ::testing::Test {
 protected:
  // The application object is shared by the whole process, so it is reset before the launch to
  // drop what an earlier test left. The root must be in the visible key window before a test
  // presents from it.
  VZAViewControllerScreenTest() : profile_(testing::profileWithSystemVersion("7.1.2")) {
    Application::shared().reset();
    driver.launch();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    manager->setBannerDelegate(publisher);
    manager->setAdView(banner);
    for (const char* name :
         {kWillPresentFullScreenNotification, kDidDismissFullScreenNotification}) {
      // The null object means notifications from any sender are heard, so outer and inner
      // controllers land in one list, in order. The name is captured by value because the loop
      // variable is gone when the callback runs.
      tokens_.push_back(platform::NotificationCenter::defaultCenter().addObserver(
          name, nullptr, [this, name](const platform::Notification& note) {
            notes.push_back(std::string(name) + " " + nameOf(note.object));
          }));
    }
  }
  // This body runs before the members are destroyed, so the virtual clock is still in force and
  // the 60 seconds cost no real waiting. They let unfinished transitions end and drop their holds
  // before the application is reset.
  ~VZAViewControllerScreenTest() override {
    window.reset();
    RunLoop::main().runFor(60);
    Application::shared().reset();
  }


  // Builds a controller of the given type, joins it to the shared manager and records its address
  // under a readable name for the notification list. The record holds no ownership, so tests can
  // still watch the controller die.
  template <typename T = VZAViewController, typename... Args>
  std::shared_ptr<T> make(const std::string& name, Args&&... args) {
    auto controller = std::make_shared<T>(std::forward<Args>(args)...);
    controller->setDelegateManager(manager);
    names_.emplace_back(controller.get(), name);
    return controller;
  }
  // Addresses are only compared, never followed, so an entry may outlive its controller. An
  // unknown sender gives "?", which makes a list comparison fail visibly.
  std::string nameOf(const void* object) const {
    for (const auto& [pointer, name] : names_) {
      if (pointer == object) return name;
    }
    return "?";
  }
  static void runFor(double seconds) { RunLoop::main().runFor(seconds); }

  // Declared first, so it is in force before the other members are built and until after they are
  // destroyed.
  platform::testing::ScopedVirtualClock clock_{platform::VirtualClock().seconds()};
  testing::ScopedAdsDeviceProfile profile_;
  std::shared_ptr<platform::ui::Window> window =
      std::make_shared<platform::ui::Window>(platform::ui::Rect::make(0, 0, 320, 568));
  std::shared_ptr<platform::ui::ViewController> root =
      std::make_shared<platform::ui::ViewController>();
  // Shared by nested controllers too: an inner one that stays silent does so by its own choice,
  // not for want of a publisher.
  std::shared_ptr<VZADelegateManager> manager = VZADelegateManager::create();
  std::shared_ptr<VZABannerView> banner = VZABannerView::createForNib({});
  std::shared_ptr<FullScreenPublisher> publisher = std::make_shared<FullScreenPublisher>();
  std::vector<std::string> notes;
  platform::ui::AppDriver driver;

 private:
  // Members are destroyed in reverse order, so the tokens go before the list their callbacks write
  // to.
  std::vector<platform::ObserverToken> tokens_;
  std::vector<std::pair<const void*, std::string>> names_;
};

// A null presenter must stop the presentation before anything is taken: no notification, no
// publisher call, and the status bar untouched. The log line is the one trace.
TEST_F(VZAViewControllerScreenTest, PresentingWithoutAControllerOnlyLogs) {
  auto log = std::make_shared<testing::PublisherLogLines>();
  VZAMacros::setLogChecker(log);
  auto ad = make("ad");
  ad->presentFromViewController(nullptr);
  runFor(1);
  // The checker is set for the whole process, so it is cleared before the checks and cannot reach
  // later tests.
  VZAMacros::setLogChecker({});

  EXPECT_EQ(log->lines,
            std::vector<std::string>{"No UIViewController supplied to the ad.  Cannot continue."});
  EXPECT_TRUE(notes.empty());
  EXPECT_TRUE(publisher->calls.empty());
  EXPECT_FALSE(Application::shared().isStatusBarHidden());
  EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(VZAViewControllerScreenTest, TheFirstControllerTakesTheScreenAndGivesItBack) {
  std::weak_ptr<VZAViewController> weak;
  {
    auto ad = make("ad");
    weak = ad;
    ad->presentFromViewController(root);
    // No run loop has turned yet: the notification, the publisher call, the hidden status bar and
    // the stopped idle timer all happen inside the present call itself.
    EXPECT_EQ(notes, std::vector<std::string>{"kAdModalViewControllerWillPresentFullScreen ad"});
    EXPECT_EQ(publisher->calls, std::vector<std::string>{"willPresent"});
    EXPECT_TRUE(Application::shared().isStatusBarHidden());
    EXPECT_TRUE(Application::shared().isIdleTimerDisabled());
    // Touches are off while the view moves in and come back once it has appeared, so a tap cannot
    // land on a half-shown ad.
    EXPECT_FALSE(ad->view()->isUserInteractionEnabled());
    EXPECT_TRUE(ad->interactingWithParent());
    EXPECT_EQ(ad->modalTransitionStyle(), platform::ui::ModalTransitionStyle::CoverVertical);

    runFor(1);
    EXPECT_TRUE(ad->viewDidAppear());
    EXPECT_TRUE(ad->view()->isUserInteractionEnabled());
    EXPECT_FALSE(ad->interactingWithParent());
    EXPECT_EQ(ad->parent(), root);
    EXPECT_TRUE(ad->isFirstVZAViewController());

    // Giving back starts at once: the status bar, the idle timer and the did-dismiss notification
    // do not wait for the animation. Only the publisher's didDismiss does, which is why it is
    // missing here and present after the next runFor.
    ad->relinquishScreen();
    EXPECT_EQ(publisher->calls, (std::vector<std::string>{"willPresent", "willDismiss"}));
    EXPECT_FALSE(Application::shared().isStatusBarHidden());
    EXPECT_FALSE(Application::shared().isIdleTimerDisabled());
    EXPECT_TRUE(ad->isBeingDismissed());
    EXPECT_EQ(notes.back(), "kAdModalViewControllerDidDismissFullScreen ad");

    runFor(1);
    EXPECT_EQ(publisher->calls,
              (std::vector<std::string>{"willPresent", "willDismiss", "didDismiss"}));
    EXPECT_FALSE(ad->viewDidAppear());
    EXPECT_EQ(root->presentedViewController(), nullptr);

    // Once per presentation: a second close (the page's and the button's) does nothing.
    ad->relinquishScreen();
    runFor(1);
    EXPECT_EQ(publisher->calls.size(), 3u);
    EXPECT_EQ(notes.size(), 2u);
  }
  // The block has ended, so the test's own pointer is gone and any remaining hold would be a leak.
  EXPECT_TRUE(weak.expired()) << "nothing keeps a dismissed controller alive";
}

// The test drops its pointer right after presenting, as an app may. From then on the presentation
// alone keeps the controller alive, and the end of the dismissal must release it.
TEST_F(VZAViewControllerScreenTest, ThePresentationHoldsTheControllerUntilItRelinquishes) {
  std::weak_ptr<VZAViewController> weak;
  {
    auto ad = make("ad");
    weak = ad;
    ad->presentFromViewController(root);
  }
  runFor(1);
  ASSERT_FALSE(weak.expired());
  // The locked pointer lasts to the end of the statement, so the controller cannot vanish inside
  // its own call.
  weak.lock()->relinquishScreen();
  runFor(1);
  EXPECT_TRUE(weak.expired());
}

// All four combinations are needed to tell restoring from merely switching off: with {true, false}
// the bar must stay hidden after the ad while the idle timer runs again.
TEST_F(VZAViewControllerScreenTest, TheAppsStatusBarAndIdleTimerComeBackAsTheyWere) {
  struct Case {
    bool statusBarHidden;
    bool idleTimerDisabled;
  };
  for (const Case c :
       {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    // The app's settings go in before the presentation, because that is when the controller
    // remembers them.
    Application::shared().setStatusBarHidden(c.statusBarHidden);
    Application::shared().setIdleTimerDisabled(c.idleTimerDisabled);
    auto ad = make("ad");
    ad->presentFromViewController(root);
    runFor(1);
    EXPECT_TRUE(Application::shared().isStatusBarHidden());
    EXPECT_TRUE(Application::shared().isIdleTimerDisabled());
    EXPECT_EQ(ad->statusBarWasHidden(), c.statusBarHidden);
    ad->relinquishScreen();
    runFor(1);
    EXPECT_EQ(Application::shared().isStatusBarHidden(), c.statusBarHidden);
    EXPECT_EQ(Application::shared().isIdleTimerDisabled(), c.idleTimerDisabled);
  }
}

// The root already presents another controller, so it refuses the ad after the ad has announced
// itself and taken the screen. The publisher must still hear a complete sequence, and the
// notifications must still pair up.
TEST_F(VZAViewControllerScreenTest, ARefusedPresentationGivesEverythingBack) {
  auto other = std::make_shared<platform::ui::ViewController>();
  // Asserted because the refusal depends on it: without the other controller the ad would simply
  // appear.
  ASSERT_TRUE(root->presentViewController(other, false));
  auto ad = make("ad");
  ad->presentFromViewController(root);
  runFor(1);
  EXPECT_EQ(publisher->calls,
            (std::vector<std::string>{"willPresent", "willDismiss", "didDismiss"}));
  EXPECT_EQ(notes, (std::vector<std::string>{"kAdModalViewControllerWillPresentFullScreen ad",
                                             "kAdModalViewControllerDidDismissFullScreen ad"}));
  EXPECT_FALSE(Application::shared().isStatusBarHidden());
  EXPECT_FALSE(Application::shared().isIdleTimerDisabled());
}

// Publisher calls, the status bar and the idle timer belong to the first ad controller over the
// app. A nested one may come and go without touching them, though it still posts its own
// notifications.
TEST_F(VZAViewControllerScreenTest, ANestedControllerLeavesThePublisherAndStatusBarToTheFirst) {
  auto webApp = make("webApp");
  webApp->presentFromViewController(root);
  runFor(1);
  auto inner = make("inner");
  inner->presentFromViewController(webApp);
  // Checked before the run loop turns: even in mid-presentation the flag stays false for a
  // controller that is not the first.
  EXPECT_FALSE(inner->interactingWithParent());
  runFor(1);
  EXPECT_FALSE(inner->isFirstVZAViewController());
  EXPECT_TRUE(inner->viewDidAppear());
  EXPECT_TRUE(inner->view()->isUserInteractionEnabled());
  EXPECT_EQ(publisher->calls, std::vector<std::string>{"willPresent"});

  // Closing the inner one must not show the status bar or restart the idle timer, since the outer
  // ad still fills the screen.
  inner->relinquishScreen();
  runFor(1);
  EXPECT_EQ(publisher->calls, std::vector<std::string>{"willPresent"});
  EXPECT_TRUE(Application::shared().isStatusBarHidden());
  EXPECT_TRUE(Application::shared().isIdleTimerDisabled());
  EXPECT_EQ(webApp->presentedViewController(), nullptr);
  EXPECT_EQ(root->presentedViewController(), webApp);

  webApp->relinquishScreen();
  runFor(1);
  EXPECT_EQ(publisher->calls,
            (std::vector<std::string>{"willPresent", "willDismiss", "didDismiss"}));
  EXPECT_FALSE(Application::shared().isStatusBarHidden());
  // Each controller posts its own pair, nested like brackets: the inner pair lies wholly inside
  // the outer one.
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "kAdModalViewControllerWillPresentFullScreen webApp",
                       "kAdModalViewControllerWillPresentFullScreen inner",
                       "kAdModalViewControllerDidDismissFullScreen inner",
                       "kAdModalViewControllerDidDismissFullScreen webApp",
                   }));
}

// Each controller on screen gives its own answer when the app returns. With outer false and inner
// true, the root still presents the outer, the outer presents nothing, and the status bar is
// hidden again.
TEST_F(VZAViewControllerScreenTest, ReturningToTheAppDismissesUnlessTheAdStays) {
  struct Case {
    const char* name;
    std::optional<bool> outerDismisses;  // nullopt: a plain controller (dismisses)
    std::optional<bool> innerDismisses;  // nullopt: no inner controller
    bool outerStays;
    bool innerStays;
  };
  const Case cases[] = {
      {"plain", std::nullopt, std::nullopt, false, false},
      {"staying", false, std::nullopt, true, false},
      {"both dismiss: the outer takes the inner along", true, true, false, false},
      {"only the inner dismisses", false, true, true, false},
      {"both stay", false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so the publisher's list starts empty for each; otherwise calls
    // from the case before would be counted.
    publisher->calls.clear();
    std::shared_ptr<VZAViewController> outer =
        c.outerDismisses ? make<FullScreenStaying>("outer", *c.outerDismisses) : make("outer");
    outer->presentFromViewController(root);
    runFor(1);
    std::shared_ptr<VZAViewController> inner;
    if (c.innerDismisses) {
      inner = make<FullScreenStaying>("inner", *c.innerDismisses);
      inner->presentFromViewController(outer);
      runFor(1);
    }

    driver.enterBackground();
    // While away, something showed the status bar: an ad that stays hides it again.
    Application::shared().setStatusBarHidden(false);
    driver.enterForeground();
    runFor(1);

    EXPECT_EQ(root->presentedViewController() == outer, c.outerStays);
    if (inner) {
      // Where the outer is dismissed the inner must be gone from it as well, whatever the inner
      // answered.
      EXPECT_EQ(outer->presentedViewController() == inner, c.innerStays);
    }
    EXPECT_EQ(Application::shared().isStatusBarHidden(), c.outerStays);
    const std::vector<std::string> dismissed = {"willPresent", "willDismiss", "didDismiss"};
    EXPECT_EQ(publisher->calls, c.outerStays ? std::vector<std::string>{"willPresent"} : dismissed);

    if (c.outerStays) {
      // What was remembered before the ad is still what comes back.
      EXPECT_FALSE(outer->statusBarWasHidden());
      // An ad that stayed must still close normally afterwards and bring back the app's own status
      // bar.
      outer->relinquishScreen();
      runFor(1);
      EXPECT_FALSE(Application::shared().isStatusBarHidden());
    }
    // Holds on both paths, and the next case relies on it: a root still presenting would refuse
    // the next ad.
    EXPECT_EQ(root->presentedViewController(), nullptr);
  }
}

// Here the app's root dismisses the whole stack and neither ad is asked to relinquish. The outer
// must still restore the app's settings and complete the publisher's sequence, and both must be
// released.
TEST_F(VZAViewControllerScreenTest, AnAdTheAppDismissesGivesBackWhatItTook) {
  std::weak_ptr<VZAViewController> weakOuter, weakInner;
  {
    auto outer = make("outer");
    outer->presentFromViewController(root);
    runFor(1);
    auto inner = make("inner");
    inner->presentFromViewController(outer);
    runFor(1);
    weakOuter = outer;
    weakInner = inner;
  }
  ASSERT_TRUE(root->dismissViewControllerAnimated(true));
  runFor(1);
  EXPECT_EQ(publisher->calls,
            (std::vector<std::string>{"willPresent", "willDismiss", "didDismiss"}));
  // Two controllers with a will-present and a did-dismiss each.
  EXPECT_EQ(notes.size(), 4u);
  EXPECT_FALSE(Application::shared().isStatusBarHidden());
  EXPECT_FALSE(Application::shared().isIdleTimerDisabled());
  EXPECT_TRUE(weakOuter.expired());
  EXPECT_TRUE(weakInner.expired());
}

// The ad is one that stays, which on a return would hide the status bar again. The local pointer
// keeps it alive after its dismissal, so the bar staying visible shows that it stopped listening,
// not that it died.
TEST_F(VZAViewControllerScreenTest, ADismissedControllerNoLongerHearsTheAppReturn) {
  auto ad = make<FullScreenStaying>("ad", false);
  ad->presentFromViewController(root);
  runFor(1);
  ad->relinquishScreen();
  runFor(1);
  // The bar must be showing before the round trip, or the last check would prove nothing about the
  // return.
  ASSERT_FALSE(Application::shared().isStatusBarHidden());
  ASSERT_EQ(publisher->calls.size(), 3u);
  driver.enterBackground();
  driver.enterForeground();
  runFor(1);
  EXPECT_FALSE(Application::shared().isStatusBarHidden());
}

}  // namespace
}  // namespace tidora
