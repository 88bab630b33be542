/*
 * Checks controllers mainly by comparing the exact order of their callbacks, recorded in one
 * shared log as a name and an event, and by looking at which views the window holds. Most tests
 * build a scene, call take() to drop what the setup logged, do one step and compare what that step
 * added. Animated steps need runFor() to move time past kTransitionDuration before the did
 * callbacks can be expected. The presentation tests start from a navigation controller at the
 * window's root, so they also cover forwarding from a container to its top screen.
 */
#include "platform/ui/ViewController.h"

#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationNotifications.h"
#include "platform/ui/ControllerTestSupport.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowRoot.h"

namespace platform::ui {
namespace {

using testing::ControllerTest;
using testing::Log;
using testing::RecordingController;
using testing::RecordingNavigation;

// Adds nothing to the shared fixture; it names the suite and serves as base for PresentationTest.
class ViewControllerTest : public ControllerTest {};

TEST_F(ViewControllerTest, ViewLoadsOnceOnFirstUse) {
  auto c = controller("A");
  EXPECT_FALSE(c->isViewLoaded());
  // Making a controller must not load its view or call anything.
  EXPECT_TRUE(log.empty());
  auto view = c->view();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(c->isViewLoaded());
  EXPECT_EQ(c->view(), view);
  // Compared after two calls to view(), so a single entry proves that the second call did not load
  // again.
  EXPECT_EQ(take(), (Log{"A didLoad"}));
  // The link exists at once because the controller was already owned by a shared_ptr when
  // setView() ran.
  EXPECT_EQ(view->nextResponder(), c.get());
}

TEST_F(ViewControllerTest, ViewLoadedInTheConstructorJoinsTheResponderChainLater) {
  class Eager : public ViewController {
   public:
    // No shared_ptr owns the object yet, so setView() finds an expired weak pointer and leaves the
    // responder link open.
    Eager() { view()->setTag(7); }
  };
  auto c = std::make_shared<Eager>();
  // The tag shows that the constructor's view was kept. This call to view() is also the one that
  // makes the link checked next.
  EXPECT_EQ(c->view()->tag(), 7);
  EXPECT_EQ(c->view()->nextResponder(), c.get());
}

TEST_F(ViewControllerTest, LoadViewThatSetsNothingGetsTheDefaultView) {
  class Lazy : public ViewController {
   public:
    // Leaves view_ null, which sends view() to the base class's loadView().
    void loadView() override {}
  };
  auto c = std::make_shared<Lazy>();
  EXPECT_NE(c->view(), nullptr);

  class Custom : public ViewController {
   public:
    void loadView() override { setView(std::make_shared<View>(Rect::make(1, 2, 3, 4))); }
  };
  auto custom = std::make_shared<Custom>();
  // The odd frame tells the override's view from the default one, whose frame would come from the
  // screen.
  EXPECT_EQ(custom->view()->frame(), Rect::make(1, 2, 3, 4));
}

TEST_F(ViewControllerTest, LoadViewAskingForTheViewDoesNotRecurse) {
  class Curious : public ViewController {
   public:
    void loadView() override {
      // Here view_ is null and loading is under way, so the nested call answers null at once.
      seen = view();
      setView(std::make_shared<View>());
    }
    // Starts non-null, so a null at the end can only have come from the nested call.
    std::shared_ptr<View> seen = std::make_shared<View>();
  };
  auto c = std::make_shared<Curious>();
  EXPECT_NE(c->view(), nullptr);
  EXPECT_EQ(c->seen, nullptr);
}

TEST_F(ViewControllerTest, EveryLiveControllerHearsTheMemoryWarning) {
  class Counting : public ViewController {
   public:
    void didReceiveMemoryWarning() override { ++warnings; }
    int warnings = 0;
  };
  auto a = std::make_shared<Counting>();
  auto b = std::make_shared<Counting>();
  auto gone = std::make_shared<Counting>();
  // Its observer has to go with it: the block holds a bare pointer, and the post below would
  // otherwise call into a destroyed object.
  gone.reset();
  NotificationCenter::defaultCenter().post(kApplicationDidReceiveMemoryWarningNotification);
  EXPECT_EQ(a->warnings, 1);
  EXPECT_EQ(b->warnings, 1);
  // A memory warning must not be what loads a view.
  EXPECT_FALSE(a->isViewLoaded());
}

TEST_F(ViewControllerTest, DefaultViewFrameFollowsTheSystemVersionAndScreen) {
  struct Case {
    const char* version;
    double screenHeight;
    bool statusBarHidden;
    bool fullScreen;
    Rect frame;
  };
  // Before version 7 the 20 point status bar is taken off the top: 568 - 20 = 548 and 480 - 20 =
  // 460, with the origin at y = 20. Hiding the bar gives the full 568 back. From version 7 the
  // whole screen is used although the bar is visible.
  const Case cases[] = {
      {"6.1.3", 568, false, false, Rect::make(0, 20, 320, 548)},
      {"6.1.3", 480, false, false, Rect::make(0, 20, 320, 460)},
      {"6.1.3", 568, true, false, Rect::make(0, 0, 320, 568)},
      {"7.1.2", 568, false, true, Rect::make(0, 0, 320, 568)},
      {"8.0", 480, false, true, Rect::make(0, 0, 320, 480)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " " + std::to_string(c.screenHeight));
    // Must come before the controller is made, because the constructor reads the version to choose
    // its layout flags.
    useSystemVersion(c.version);
    DeviceProfile profile = DeviceProfile::current();
    profile.screenHeight = c.screenHeight;
    DeviceProfile::setCurrent(profile);
    Application::shared().setStatusBarHidden(c.statusBarHidden);
    auto vc = std::make_shared<ViewController>();
    EXPECT_EQ(vc->wantsFullScreenLayout(), c.fullScreen);
    EXPECT_EQ(vc->view()->frame(), c.frame);
  }
  // The application object is shared by the whole process, so the bar is put back for later tests.
  Application::shared().setStatusBarHidden(false);
}

TEST_F(ViewControllerTest, TitleReachesTheNavigationItemMadeBeforeOrAfter) {
  auto c = controller("A");
  c->setTitle("First");
  // Made between the two titles: the first reaches it through its constructor, the second through
  // setTitle().
  auto item = c->navigationItem();
  EXPECT_EQ(item->title(), "First");
  c->setTitle("Second");
  EXPECT_EQ(item->title(), "Second");
  EXPECT_EQ(c->navigationItem(), item);
}

TEST_F(ViewControllerTest, PortraitIsTheOnlyOrientation) {
  // A plain local is enough, as the orientation queries do not need a shared_ptr owner.
  ViewController c;
  EXPECT_TRUE(c.shouldAutorotateToInterfaceOrientation(InterfaceOrientation::Portrait));
  EXPECT_FALSE(c.shouldAutorotateToInterfaceOrientation(InterfaceOrientation::LandscapeLeft));
  EXPECT_FALSE(c.shouldAutorotateToInterfaceOrientation(InterfaceOrientation::PortraitUpsideDown));
  EXPECT_EQ(c.supportedInterfaceOrientations(), kInterfaceOrientationMaskPortrait);
  EXPECT_EQ(c.preferredInterfaceOrientationForPresentation(), InterfaceOrientation::Portrait);
}

// ---- Window root ----

TEST_F(ViewControllerTest, WindowRootAppearsAndSwapsWithCallbacksInOrder) {
  auto a = controller("A");
  ASSERT_TRUE(setWindowRootViewController(*window, a));
  EXPECT_EQ(take(), (Log{"A didLoad", "A willAppear", "A didAppear"}));
  EXPECT_EQ(window->rootViewController(), a);
  EXPECT_EQ(a->view()->superview(), window);
  // Full bounds, since this controller wants full screen layout.
  EXPECT_EQ(a->view()->frame(), window->bounds());

  auto b = controller("B");
  ASSERT_TRUE(setWindowRootViewController(*window, b));
  // B's view is loaded before A hears anything; then the outgoing controller comes first in both
  // the will and the did pair.
  EXPECT_EQ(take(),
            (Log{"B didLoad", "A willDisappear", "B willAppear", "A didDisappear", "B didAppear"}));
  EXPECT_EQ(a->view()->superview(), nullptr);
  EXPECT_EQ(b->view()->superview(), window);
  EXPECT_EQ(window->subviews().size(), 1u);

  // The same root again changes nothing; a swap back reuses the loaded view.
  EXPECT_TRUE(setWindowRootViewController(*window, b));
  EXPECT_TRUE(log.empty());
  ASSERT_TRUE(setWindowRootViewController(*window, a));
  // No didLoad for A: its view was kept while it was away.
  EXPECT_EQ(take(), (Log{"B willDisappear", "A willAppear", "B didDisappear", "A didAppear"}));

  ASSERT_TRUE(setWindowRootViewController(*window, nullptr));
  // A null root takes the old screen down with the full pair of callbacks.
  EXPECT_EQ(take(), (Log{"A willDisappear", "A didDisappear"}));
  EXPECT_TRUE(window->subviews().empty());
}

// Alerts live above the screens: a new root or a presented screen goes under a visible alert.
TEST_F(ViewControllerTest, AlertStaysOnTopOfRootSwapsAndPresentations) {
  ASSERT_TRUE(setWindowRootViewController(*window, controller("A")));
  auto alert = std::make_shared<AlertView>("t", "m", std::weak_ptr<AlertViewDelegate>(), "OK");
  alert->show();
  ASSERT_NE(alert->overlayView(), nullptr);
  auto b = controller("B");
  ASSERT_TRUE(setWindowRootViewController(*window, b));
  // The last subview is the topmost one, so back() is what the user sees in front.
  EXPECT_EQ(window->subviews().back(), alert->overlayView());
  // A presented view enters through a different path from a root view, so the order is checked
  // again.
  ASSERT_TRUE(b->presentViewController(controller("M"), false));
  EXPECT_EQ(window->subviews().back(), alert->overlayView());
  // Emptying the root first covers the case where the alert is already in the window when a screen
  // arrives.
  ASSERT_TRUE(setWindowRootViewController(*window, nullptr));
  ASSERT_TRUE(setWindowRootViewController(*window, controller("C")));
  EXPECT_EQ(window->subviews().back(), alert->overlayView());
  // Dismissed without animation, so nothing is left to run after the test.
  alert->dismissWithClickedButtonIndex(0, false);
}

TEST_F(ViewControllerTest, RootThatPresentsLeavesAndComesBackAsThePresentedScreen) {
  auto a = controller("A");
  auto modal = controller("M");
  ASSERT_TRUE(setWindowRootViewController(*window, a));
  ASSERT_TRUE(a->presentViewController(modal, false));
  auto b = controller("B");
  take();

  ASSERT_TRUE(setWindowRootViewController(*window, b));
  // M is told to disappear, not A: A heard its callbacks when M covered it and is already off
  // screen.
  EXPECT_EQ(take(),
            (Log{"B didLoad", "M willDisappear", "B willAppear", "M didDisappear", "B didAppear"}));
  EXPECT_EQ(window->subviews(), std::vector<std::shared_ptr<View>>{b->view()});

  ASSERT_TRUE(setWindowRootViewController(*window, a));
  // Making A the root again brings back M, because A still presents it. A stays covered and hears
  // nothing.
  EXPECT_EQ(take(), (Log{"B willDisappear", "M willAppear", "B didDisappear", "M didAppear"}));
  EXPECT_EQ(window->subviews(), std::vector<std::shared_ptr<View>>{modal->view()});

  // M's view is in the window this time, so the dismissal puts A's view back at its remembered
  // place.
  ASSERT_TRUE(modal->dismissViewControllerAnimated(false));
  EXPECT_EQ(take(), (Log{"M willDisappear", "A willAppear", "M didDisappear", "A didAppear"}));
  EXPECT_EQ(window->subviews(), std::vector<std::shared_ptr<View>>{a->view()});
}

// A root that another took the window from while it presented (a splash giving the app's root
// back while its ad shows) stays out of the window when its screen is dismissed.
TEST_F(ViewControllerTest, ReplacedRootStaysAwayWhenItsPresentedScreenIsDismissed) {
  for (const bool animated : {false, true}) {
    SCOPED_TRACE(animated);
    auto a = controller("A");
    auto modal = controller("M");
    ASSERT_TRUE(setWindowRootViewController(*window, a));
    ASSERT_TRUE(a->presentViewController(modal, animated));
    // One second is well past the 0.35 s transition, so A's view has left the window before B
    // takes over.
    runFor(1);
    auto b = controller("B");
    ASSERT_TRUE(setWindowRootViewController(*window, b));
    take();

    // M's view is in no window now, so the dismissal does not reinsert A's view, although A still
    // remembers where it stood.
    ASSERT_TRUE(modal->dismissViewControllerAnimated(animated));
    runFor(1);
    EXPECT_EQ(window->subviews(), std::vector<std::shared_ptr<View>>{b->view()});
    // The link between A and M is cut all the same.
    EXPECT_FALSE(a->presentedViewController());
    EXPECT_EQ(window->rootViewController(), b);
    // Empties the window for the second pass of the loop.
    ASSERT_TRUE(setWindowRootViewController(*window, nullptr));
  }
}

TEST_F(ViewControllerTest, RootBeforeVersion7LeavesTheStatusBarStrip) {
  // Set before the controller is made, since its layout flags are fixed then.
  useSystemVersion("6.1.3");
  auto a = controller("A");
  ASSERT_TRUE(setWindowRootViewController(*window, a));
  EXPECT_EQ(a->view()->frame(), Rect::make(0, 20, 320, 548));
}

TEST_F(ViewControllerTest, WindowRefusesAControllerThatLivesElsewhere) {
  auto navigation = std::make_shared<NavigationController>(controller("Root"));
  auto child = navigation->topViewController();
  // The child already has the navigation controller as parent, and a root may not have one.
  EXPECT_FALSE(setWindowRootViewController(*window, child));
  EXPECT_EQ(window->rootViewController(), nullptr);
}

// ---- Children ----

TEST_F(ViewControllerTest, ParentForwardsAppearanceToChildrenShownInItsView) {
  auto parent = controller("P");
  auto shown = controller("C");
  auto offstage = controller("D");
  ASSERT_TRUE(parent->addChildViewController(shown));
  ASSERT_TRUE(parent->addChildViewController(offstage));
  // Loads both views and places C inside P. D is a child too, but its view is never loaded.
  parent->view()->addSubview(shown->view());
  take();

  ASSERT_TRUE(setWindowRootViewController(*window, parent));
  // The parent comes before its child in each half. D is missing because only children with a
  // loaded view inside the parent's view are forwarded to.
  EXPECT_EQ(take(), (Log{"P willAppear", "C willAppear", "P didAppear", "C didAppear"}));
  EXPECT_EQ(shown->parentViewController(), parent);
  EXPECT_EQ(offstage->appearanceState(), AppearanceState::Disappeared);
}

TEST_F(ViewControllerTest, ChildCannotAdoptItsAncestorOrJoinASecondParent) {
  auto parent = controller("P");
  auto child = controller("C");
  ASSERT_TRUE(parent->addChildViewController(child));
  // The walk up from C meets P, so the request is refused before any callback or link.
  EXPECT_FALSE(child->addChildViewController(parent));
  EXPECT_FALSE(parent->addChildViewController(parent));
  EXPECT_FALSE(parent->addChildViewController(nullptr));
  EXPECT_FALSE(controller("Q")->addChildViewController(child));  // still P's
  EXPECT_EQ(child->parentViewController(), parent);
  // P's list empties and C's parent is cleared together; neither side may keep the link alone.
  child->removeFromParentViewController();
  EXPECT_EQ(child->parentViewController(), nullptr);
  EXPECT_TRUE(parent->childViewControllers().empty());
}

// ---- Modal presentation ----

class PresentationTest : public ViewControllerTest, public ::testing::WithParamInterface<bool> {
 protected:
  // A navigation controller at the window's root, showing `top`.
  void SetUp() override {
    top = controller("T");
    // The container writes to the same log as the screens, so the order between "N" and "T"
    // entries can be compared.
    navigation = std::make_shared<RecordingNavigation>("N", &log, top);
    ASSERT_TRUE(setWindowRootViewController(*window, navigation));
    // Drops the entries from loading and showing the root, so each test starts with an empty log.
    take();
  }

  std::shared_ptr<RecordingController> top;
  std::shared_ptr<RecordingNavigation> navigation;
};

TEST_P(PresentationTest, PresentAndDismissRunTheCallbacksAroundTheTransition) {
  const bool animated = GetParam();
  // Appended to the expected entries, so the test also checks that each callback got the right
  // animated flag.
  const std::string a = animated ? " animated" : "";
  auto modal = controller("M");
  ASSERT_TRUE(top->presentViewController(modal, animated, [&] { log.push_back("presented"); }));
  // M loads first because its frame is set before any appearance callback. N precedes T since a
  // container hears a callback before it forwards it.
  const Log willPart{"M didLoad", "N willDisappear" + a, "T willDisappear" + a, "M willAppear" + a};
  const Log didPart{"N didDisappear" + a, "T didDisappear" + a, "M didAppear" + a, "presented"};
  if (animated) {
    EXPECT_EQ(take(), willPart);
    // 0.9 x 0.35 = 0.315 s is still inside the transition, so nothing may be logged yet. The next
    // 0.2 x 0.35 = 0.07 s brings the total to 0.385 s, past the end.
    runFor(kTransitionDuration * 0.9);
    EXPECT_TRUE(log.empty());
    runFor(kTransitionDuration * 0.2);
    EXPECT_EQ(take(), didPart);
  } else {
    Log all = willPart;
    all.insert(all.end(), didPart.begin(), didPart.end());
    EXPECT_EQ(take(), all);
  }

  EXPECT_EQ(top->presentedViewController(), modal);
  // T asked for the presentation, but the link is stored on N, its outermost container. T finds it
  // by climbing to its parent.
  EXPECT_EQ(navigation->presentedViewController(), modal);
  EXPECT_EQ(modal->presentingViewController(), navigation);
  EXPECT_EQ(navigation->visibleViewController(), modal);
  EXPECT_EQ(modal->view()->superview(), window);
  // Once covered, the presenter's view is out of the window, not merely hidden behind.
  EXPECT_EQ(navigation->view()->superview(), nullptr);

  ASSERT_TRUE(modal->dismissViewControllerAnimated(animated, [&] { log.push_back("gone"); }));
  runFor(kTransitionDuration * 1.1);
  EXPECT_EQ(take(), (Log{"M willDisappear" + a, "N willAppear" + a, "T willAppear" + a,
                         "M didDisappear" + a, "N didAppear" + a, "T didAppear" + a, "gone"}));
  EXPECT_EQ(top->presentedViewController(), nullptr);
  EXPECT_EQ(modal->presentingViewController(), nullptr);
  EXPECT_EQ(navigation->view()->superview(), window);
  EXPECT_EQ(modal->view()->superview(), nullptr);
  // With the links cut there is neither a presented controller nor a presenter to find.
  EXPECT_FALSE(modal->dismissViewControllerAnimated(animated));
}

// Bool() supplies false and true, so the parameterized test runs once without animation and once
// with it. Tests declared with TEST_F on this fixture have no parameter and must not call
// GetParam().
INSTANTIATE_TEST_SUITE_P(AnimatedAndNot, PresentationTest, ::testing::Bool());

TEST_F(PresentationTest, PresentedViewCoversTheWindowByItsOwnLayout) {
  auto modal = controller("M");
  ASSERT_TRUE(navigation->presentModalViewController(modal, false));
  EXPECT_EQ(modal->view()->frame(), window->bounds());
  EXPECT_TRUE(navigation->dismissModalViewControllerAnimated(false));

  auto inset = controller("I");
  // Set before presenting, because the frame is worked out while the presentation starts.
  inset->setWantsFullScreenLayout(false);
  ASSERT_TRUE(navigation->presentModalViewController(inset, false));
  // The window is 320x568, so leaving out the 20 point status bar gives a height of 548 at y = 20.
  EXPECT_EQ(inset->view()->frame(), Rect::make(0, 20, 320, 548));
}

TEST_F(PresentationTest, PresentingRefusesWhatCannotBePresented) {
  auto modal = controller("M");
  ASSERT_TRUE(top->presentViewController(modal, false));
  take();
  // T's request goes to N, which already presents M.
  EXPECT_FALSE(top->presentViewController(controller("X"), false));  // already presenting
  EXPECT_FALSE(navigation->presentViewController(modal, false));     // already presented
  EXPECT_FALSE(modal->presentViewController(modal, false));
  EXPECT_FALSE(modal->presentViewController(top, false));  // has a parent
  EXPECT_FALSE(modal->presentViewController(nullptr, false));
  // A refused presentation must leave no trace: no view loaded and no callback sent.
  EXPECT_EQ(take(), Log{});
}

TEST_F(PresentationTest, DismissingFromBelowTakesTheWholeChain) {
  auto first = controller("M1");
  auto second = controller("M2");
  ASSERT_TRUE(top->presentViewController(first, false));
  // M1 has no parent, so it is its own outermost controller and becomes the presenter of M2 in
  // place of N.
  ASSERT_TRUE(first->presentViewController(second, false));
  EXPECT_EQ(first->presentedViewController(), second);
  EXPECT_EQ(second->presentingViewController(), first);
  take();

  ASSERT_TRUE(top->dismissViewControllerAnimated(false));
  // M1 is taken away without a word: it disappeared when M2 covered it, so only the top of the
  // chain and N's side have callbacks to hear.
  EXPECT_EQ(take(), (Log{"M2 willDisappear", "N willAppear", "T willAppear", "M2 didDisappear",
                         "N didAppear", "T didAppear"}));
  EXPECT_EQ(first->presentingViewController(), nullptr);
  EXPECT_EQ(second->presentingViewController(), nullptr);
  // N's view is back, and neither M1's nor M2's view is left behind.
  EXPECT_EQ(window->subviews(), std::vector<std::shared_ptr<View>>{navigation->view()});
}

// A screen presented inside its own navigation controller, pushed within, and dismissed from
// the pushed screen.
TEST_F(PresentationTest, PresentedNavigationControllerRunsItsOwnStack) {
  auto settings = controller("S");
  auto modal = std::make_shared<RecordingNavigation>("MN", &log, settings);
  ASSERT_TRUE(top->presentViewController(modal, false));
  EXPECT_EQ(take(), (Log{"S didLoad", "MN didLoad", "N willDisappear", "T willDisappear",
                         "MN willAppear", "S willAppear", "N didDisappear", "T didDisappear",
                         "MN didAppear", "S didAppear"}));

  auto detail = controller("S2");
  ASSERT_TRUE(modal->pushViewController(detail, false));
  take();
  // S2 was not presented itself; the walk passes through its parent MN, whose presenter is N.
  EXPECT_EQ(detail->presentingViewController(), navigation);

  // Neither S2 nor MN presents anything, so the search falls back to who presented them and finds
  // N through MN.
  ASSERT_TRUE(detail->dismissViewControllerAnimated(false));
  // S2 hears the callbacks and S does not, because MN forwards to the screen now on top of its
  // stack.
  EXPECT_EQ(take(), (Log{"MN willDisappear", "S2 willDisappear", "N willAppear", "T willAppear",
                         "MN didDisappear", "S2 didDisappear", "N didAppear", "T didAppear"}));
  EXPECT_EQ(navigation->presentedViewController(), nullptr);
}

TEST_F(ViewControllerTest, PresentingOffScreenKeepsTheRelationWithoutCallbacks) {
  auto host = controller("H");
  auto modal = controller("M");
  ASSERT_TRUE(host->presentViewController(modal, true));
  runFor(kTransitionDuration);
  // Even M's didLoad is absent: without a window there is no frame to set, so its view is not
  // asked for.
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(host->presentedViewController(), modal);
  EXPECT_TRUE(host->dismissViewControllerAnimated(true));
  runFor(kTransitionDuration);
  // The link goes when the dismissal's transition ends, hence the wait before this check.
  EXPECT_EQ(host->presentedViewController(), nullptr);
  EXPECT_TRUE(log.empty());
}

TEST_F(PresentationTest, NewPresentationFinishesAnAnimatingDismissalFirst) {
  auto first = controller("M1");
  ASSERT_TRUE(top->presentViewController(first, false));
  // Left pending on purpose; take() then drops its will entries, so only the did half is still to
  // come.
  ASSERT_TRUE(first->dismissViewControllerAnimated(true));
  take();
  auto second = controller("M2");
  ASSERT_TRUE(top->presentViewController(second, false));
  // No time passes here. Presenting M2 forces the old ending first, and its entries keep the
  // animated mark of their own transition while M2's have none.
  EXPECT_EQ(take(), (Log{"M1 didDisappear animated", "N didAppear animated", "T didAppear animated",
                         "M2 didLoad", "N willDisappear", "T willDisappear", "M2 willAppear",
                         "N didDisappear", "T didDisappear", "M2 didAppear"}));
}

TEST_F(ViewControllerTest, ControllerGoneBeforeItsAnimationEndsIsNotCalled) {
  auto host = controller("H");
  bool completed = false;
  ASSERT_TRUE(host->presentViewController(controller("M"), true, [&] { completed = true; }));
  // Possible only because the pending closure holds the host weakly; a strong reference would keep
  // it alive here.
  host.reset();
  runFor(kTransitionDuration * 2);  // the pending end must not touch the freed controller
  EXPECT_FALSE(completed);
}

TEST_F(ViewControllerTest, ADismissalMarksWhatItTakesAwayUntilItEnds) {
  auto root = controller("R");
  ASSERT_TRUE(window->setRootViewController(root));
  auto modal = controller("M");
  auto child = controller("C");
  // C's view is never placed in M's, as the dismissal query follows parent links and not views.
  ASSERT_TRUE(modal->addChildViewController(child));
  auto over = controller("O");
  EXPECT_EQ(modal->modalPresentationStyle(), ModalPresentationStyle::FullScreen);
  EXPECT_EQ(modal->modalTransitionStyle(), ModalTransitionStyle::CoverVertical);
  modal->setModalTransitionStyle(ModalTransitionStyle::CrossDissolve);
  modal->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
  ASSERT_TRUE(root->presentViewController(modal, true));
  // Lets the first presentation end before M presents in turn.
  runFor(1);
  ASSERT_TRUE(modal->presentViewController(over, true));
  runFor(1);
  EXPECT_FALSE(modal->isBeingDismissed());

  ASSERT_TRUE(root->dismissViewControllerAnimated(true));
  // The dismissal marks the whole chain of M and O; C has no mark of its own and answers with M's.
  for (const auto& taken : {modal, child, over}) EXPECT_TRUE(taken->isBeingDismissed());
  // R is the presenter and stays, so nothing in its parent chain was presented.
  EXPECT_FALSE(root->isBeingDismissed());
  runFor(1);
  for (const auto& taken : {modal, child, over}) EXPECT_FALSE(taken->isBeingDismissed());
  // The styles are kept as set: every presentation covers the screen the same way.
  EXPECT_EQ(modal->modalTransitionStyle(), ModalTransitionStyle::CrossDissolve);
  // FormSheet survives the round trip although it was presented full screen.
  EXPECT_EQ(modal->modalPresentationStyle(), ModalPresentationStyle::FormSheet);
}

}  // namespace
}  // namespace platform::ui
