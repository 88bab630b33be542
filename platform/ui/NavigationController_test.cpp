/*
 * Drives navigation controllers inside a test window and checks them through one shared log:
 * recording controllers and the recording delegate write their callbacks to it, take() answers the
 * lines so far and empties it, and runFor() lets transition time pass. Comparing whole logs
 * therefore checks the order across controllers and delegate, and also that no further line was
 * written. The later tests turn to frames, rendered pixels and presentation over the stack.
 */
#include "platform/ui/NavigationController.h"

#include <gtest/gtest.h>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ControllerTestSupport.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/View.h"
#include "platform/ui/WindowRoot.h"

namespace platform::ui {
namespace {

using testing::ControllerTest;
using testing::Log;
using testing::RecordingController;
using testing::RecordingNavigationDelegate;

using Stack = std::vector<std::shared_ptr<ViewController>>;

class NavigationControllerTest : public ControllerTest {
 protected:
  // A navigation controller rooted at "R", at the window's root, with a recording delegate.
  void SetUp() override {
    root = controller("R");
    navigation = std::make_shared<NavigationController>(root);
    navigation->setDelegate(delegate);
    ASSERT_TRUE(setWindowRootViewController(*window, navigation));
    take();
  }

  std::shared_ptr<RecordingController> root;
  std::shared_ptr<NavigationController> navigation;
  // Held by the fixture because the navigation controller keeps only a weak reference. It writes
  // to the base class's log, which is built before this member.
  std::shared_ptr<RecordingNavigationDelegate> delegate =
      std::make_shared<RecordingNavigationDelegate>(&log);
};

// R belongs to the navigation controller that n replaces, which is why its lines alternate with
// R2's: the disappearance and the appearance both start before either ends.
TEST_F(NavigationControllerTest, RootAppearsWithTheNavigationController) {
  auto r = controller("R2");
  auto n = std::make_shared<NavigationController>(r);
  n->setDelegate(delegate);
  EXPECT_EQ(r->navigationController(), n);
  EXPECT_EQ(r->parentViewController(), n);
  EXPECT_FALSE(r->isViewLoaded());
  take();
  ASSERT_TRUE(setWindowRootViewController(*window, n));
  // The container loads its top's view with its own, before any callback.
  EXPECT_EQ(take(), (Log{"R2 didLoad", "R willDisappear", "willShow R2", "R2 willAppear",
                         "R didDisappear", "R2 didAppear", "didShow R2"}));
  ASSERT_NE(r->view()->superview(), nullptr);
  // Two superviews up, because the transition view lies between the screen's view and the
  // container's.
  EXPECT_EQ(r->view()->superview()->superview(), n->view());

  // Coming back with the same top is no news to the delegate.
  ASSERT_TRUE(n->presentViewController(controller("M"), false));
  ASSERT_TRUE(n->dismissViewControllerAnimated(false));
  for (const auto& line : take()) EXPECT_EQ(line.find("Show"), std::string::npos) << line;
}

// Push, pop and their animated forms: the wills at once, the dids after the transition.
struct Step {
  const char* name;
  bool animated;
  Log wills;
  Log dids;
};

class NavigationStepTest : public NavigationControllerTest,
                           public ::testing::WithParamInterface<bool> {};

TEST_P(NavigationStepTest, PushThenPopCallBackInTheToolkitsOrder) {
  const bool animated = GetParam();
  const std::string a = animated ? " animated" : "";
  auto pushed = controller("P");

  // Without animation both halves are in the log at once and are compared as one list. With it,
  // the log has to stay empty at 0.9 of the duration and hold the second half at 0.9 + 0.2 = 1.1,
  // which brackets the finish without relying on its exact moment.
  auto expectStep = [&](const Log& wills, const Log& dids) {
    if (!animated) {
      Log all = wills;
      all.insert(all.end(), dids.begin(), dids.end());
      EXPECT_EQ(take(), all);
      return;
    }
    EXPECT_EQ(take(), wills);
    runFor(kTransitionDuration * 0.9);
    EXPECT_TRUE(log.empty());
    runFor(kTransitionDuration * 0.2);
    EXPECT_EQ(take(), dids);
  };

  ASSERT_TRUE(navigation->pushViewController(pushed, animated));
  EXPECT_EQ(navigation->viewControllers(), (Stack{root, pushed}));
  EXPECT_EQ(pushed->navigationController(), navigation);
  expectStep({"P didLoad", "willShow P", "R willDisappear" + a, "P willAppear" + a},
             {"R didDisappear" + a, "P didAppear" + a, "didShow P"});
  ASSERT_NE(pushed->view()->superview(), nullptr);
  EXPECT_EQ(pushed->view()->superview()->superview(), navigation->view());
  EXPECT_EQ(root->view()->superview(), nullptr);

  EXPECT_EQ(navigation->popViewControllerAnimated(animated), pushed);
  EXPECT_EQ(navigation->viewControllers(), Stack{root});
  // There is no "R didLoad" here: R's view was taken out of the hierarchy by the push but stayed
  // loaded.
  expectStep({"willShow R", "P willDisappear" + a, "R willAppear" + a},
             {"P didDisappear" + a, "R didAppear" + a, "didShow R"});
  EXPECT_EQ(pushed->navigationController(), nullptr);
  EXPECT_EQ(pushed->view()->superview(), nullptr);
  ASSERT_NE(root->view()->superview(), nullptr);
  EXPECT_EQ(root->view()->superview()->superview(), navigation->view());
}

INSTANTIATE_TEST_SUITE_P(AnimatedAndNot, NavigationStepTest, ::testing::Bool());

// With R, M, T the transition runs from T straight to R, so M is removed without a line of its
// own. The later calls find only the root and leave the log empty.
TEST_F(NavigationControllerTest, PopToRootCallsOnlyTheTopAndTheRoot) {
  auto middle = controller("M");
  auto top = controller("T");
  navigation->pushViewController(middle, false);
  navigation->pushViewController(top, false);
  take();

  EXPECT_EQ(navigation->popToRootViewControllerAnimated(false), (Stack{middle, top}));
  EXPECT_EQ(take(), (Log{"willShow R", "T willDisappear", "R willAppear", "T didDisappear",
                         "R didAppear", "didShow R"}));
  EXPECT_EQ(navigation->viewControllers(), Stack{root});
  EXPECT_EQ(middle->parentViewController(), nullptr);
  EXPECT_TRUE(navigation->popToRootViewControllerAnimated(false).empty());
  EXPECT_EQ(navigation->popViewControllerAnimated(false), nullptr);
  EXPECT_TRUE(log.empty());
}

TEST_F(NavigationControllerTest, PopToAControllerInTheMiddle) {
  auto middle = controller("M");
  auto top = controller("T");
  navigation->pushViewController(middle, false);
  navigation->pushViewController(top, false);
  take();

  EXPECT_TRUE(navigation->popToViewController(controller("X"), false).empty());
  // T is already the top, so there is nothing above it to pop and popToViewController returns
  // before transition().
  EXPECT_TRUE(navigation->popToViewController(top, false).empty());
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(navigation->popToViewController(middle, false), Stack{top});
  EXPECT_EQ(take(), (Log{"willShow M", "T willDisappear", "M willAppear", "T didDisappear",
                         "M didAppear", "didShow M"}));
}

TEST_F(NavigationControllerTest, PushRefusesControllersItCannotHold) {
  auto pushed = controller("P");
  ASSERT_TRUE(navigation->pushViewController(pushed, false));
  take();
  auto other = std::make_shared<NavigationController>(controller("O"));
  // In order: null, the top, the root, another navigation controller, a controller whose parent is
  // that other one, and the navigation controller itself.
  const std::shared_ptr<ViewController> refused[] = {
      nullptr, pushed, root, other, other->topViewController(), navigation};
  for (const auto& c : refused) EXPECT_FALSE(navigation->pushViewController(c, false));
  EXPECT_EQ(navigation->viewControllers(), (Stack{root, pushed}));
  EXPECT_TRUE(log.empty());
}

TEST_F(NavigationControllerTest, AnimatedPushFinishesBeforeTheNextChange) {
  auto pushed = controller("P");
  navigation->pushViewController(pushed, true);
  take();
  // The pop finds the push's second half still waiting and runs it first, so the lines marked
  // animated come before the pop's own.
  navigation->popViewControllerAnimated(false);
  EXPECT_EQ(take(),
            (Log{"R didDisappear animated", "P didAppear animated", "didShow P", "willShow R",
                 "P willDisappear", "R willAppear", "P didDisappear", "R didAppear", "didShow R"}));
  // Runs past the time the push would have ended by itself; a second run of its finish would show
  // up here.
  runFor(kTransitionDuration * 2);
  EXPECT_TRUE(log.empty());
}

TEST_F(NavigationControllerTest, SetViewControllersMakesOneTransitionToTheNewTop) {
  auto a = controller("A");
  auto b = controller("B");
  ASSERT_TRUE(navigation->setViewControllers({a, b}, false));
  EXPECT_EQ(take(), (Log{"B didLoad", "willShow B", "R willDisappear", "B willAppear",
                         "R didDisappear", "B didAppear", "didShow B"}));
  EXPECT_EQ(root->parentViewController(), nullptr);
  EXPECT_EQ(a->navigationController(), navigation);
  EXPECT_FALSE(a->isViewLoaded());

  // The same top with a new bottom is no transition.
  ASSERT_TRUE(navigation->setViewControllers({root, b}, false));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(a->parentViewController(), nullptr);

  EXPECT_FALSE(navigation->setViewControllers({b, b}, false));
  EXPECT_FALSE(navigation->setViewControllers({root, nullptr}, false));
  EXPECT_EQ(navigation->viewControllers(), (Stack{root, b}));

  // An empty stack shows nothing; the next push shows its controller.
  ASSERT_TRUE(navigation->setViewControllers({}, false));
  // With no new top there is nothing to name to the delegate, so only B's lines appear.
  EXPECT_EQ(take(), (Log{"B willDisappear", "B didDisappear"}));
  EXPECT_EQ(navigation->topViewController(), nullptr);
  EXPECT_EQ(navigation->visibleViewController(), nullptr);
  EXPECT_EQ(navigation->popViewControllerAnimated(false), nullptr);
  EXPECT_TRUE(navigation->popToRootViewControllerAnimated(false).empty());
  ASSERT_TRUE(navigation->pushViewController(a, false));
  EXPECT_EQ(take(), (Log{"A didLoad", "willShow A", "A willAppear", "A didAppear", "didShow A"}));
}

TEST_F(NavigationControllerTest, OffScreenChangesWaitForTheNextAppearance) {
  ASSERT_TRUE(setWindowRootViewController(*window, nullptr));
  take();
  auto pushed = controller("P");
  navigation->pushViewController(pushed, true);
  runFor(kTransitionDuration);
  EXPECT_EQ(take(), Log{"P didLoad"});  // the loaded container places the new top's view
  ASSERT_TRUE(setWindowRootViewController(*window, navigation));
  // P differs from the R announced during SetUp, so the delegate hears both calls. The push's
  // animated flag does not carry over to this appearance.
  EXPECT_EQ(take(), (Log{"willShow P", "P willAppear", "P didAppear", "didShow P"}));
  EXPECT_EQ(root->appearanceState(), AppearanceState::Disappeared);
}

TEST_F(NavigationControllerTest, BackButtonPopsTheTopController) {
  auto pushed = controller("P");
  root->setTitle("Home");
  pushed->setTitle("Detail");
  navigation->pushViewController(pushed, false);
  auto bar = navigation->navigationBar();
  EXPECT_EQ(bar->titleText(), "Detail");
  EXPECT_EQ(bar->backButtonTitle(), "Home");

  take();
  // The stack changes at once, but the back action pops with animation, so didShow R needs the
  // duration to pass.
  ASSERT_TRUE(bar->tapBackButton());
  runFor(kTransitionDuration);
  EXPECT_EQ(navigation->viewControllers(), Stack{root});
  EXPECT_EQ(log.back(), "didShow R");
  EXPECT_FALSE(bar->tapBackButton());
  EXPECT_EQ(bar->titleText(), "Home");
}

TEST_F(NavigationControllerTest, TapOnTheBackButtonThroughTheWindowPops) {
  root->setTitle("Home");
  navigation->pushViewController(controller("P"), false);
  const auto& back = navigation->navigationBar()->backButton();
  ASSERT_NE(back, nullptr);
  // Goes through the window's touch handling instead of the bar's own method: the button's bounds
  // are converted to window coordinates and the tap lands on their centre, so a view covering the
  // button would make the test fail.
  const Rect inWindow = back->convertRect(back->bounds(), nullptr);
  ASSERT_TRUE(window->tap(inWindow.center()));
  runFor(kTransitionDuration);
  EXPECT_EQ(navigation->viewControllers(), Stack{root});
}

TEST_F(NavigationControllerTest, DestroyedWhileAnimatingLeavesNothingBehind) {
  // The window holds the navigation controller, so it is taken out first; otherwise reset() below
  // would not destroy it.
  ASSERT_TRUE(setWindowRootViewController(*window, nullptr));
  std::weak_ptr<ViewController> pushed;
  {
    auto p = controller("P");
    pushed = p;
    navigation->pushViewController(p, true);
  }
  navigation.reset();
  root.reset();
  // The waiting closure holds P strongly and the navigation controller weakly. When it runs it
  // finds no owner, does nothing and lets P go, which expired() confirms.
  runFor(kTransitionDuration * 2);
  EXPECT_TRUE(pushed.expired());
}

// The bar under the status bar, and the top view under or below the bar. Its frame is what
// screens measure from: from version 7 it begins where the view lies in the navigation view,
// before that it begins at 0 below the bar, while on screen it lies below the bar either way.
TEST_F(NavigationControllerTest, ContentFramesFollowTheBarAndTheSystemVersion) {
  // contentFrame is measured in the transition view, contentInNavigation in the navigation view.
  // In the first 7.1.2 case both start at 20 + 44 = 64 and are 568 - 64 = 504 high. In the first
  // 6.1.3 case the height is 548 - 44 = 504, starting at 0 in the one and at 44 in the other.
  struct Case {
    const char* version;
    RectEdge edges;
    bool barHidden;
    Rect navigationFrame;
    Rect barFrame;
    Rect contentFrame;
    Rect contentInNavigation;
  };
  const Case cases[] = {
      {"7.1.2", kRectEdgeNone, false, Rect::make(0, 0, 320, 568), Rect::make(0, 20, 320, 44),
       Rect::make(0, 64, 320, 504), Rect::make(0, 64, 320, 504)},
      {"7.1.2", kRectEdgeAll, false, Rect::make(0, 0, 320, 568), Rect::make(0, 20, 320, 44),
       Rect::make(0, 0, 320, 568), Rect::make(0, 0, 320, 568)},
      {"7.1.2", kRectEdgeNone, true, Rect::make(0, 0, 320, 568), Rect::make(0, 20, 320, 44),
       Rect::make(0, 0, 320, 568), Rect::make(0, 0, 320, 568)},
      {"6.1.3", kRectEdgeNone, false, Rect::make(0, 20, 320, 548), Rect::make(0, 0, 320, 44),
       Rect::make(0, 0, 320, 504), Rect::make(0, 44, 320, 504)},
      {"6.1.3", kRectEdgeNone, true, Rect::make(0, 20, 320, 548), Rect::make(0, 0, 320, 44),
       Rect::make(0, 0, 320, 548), Rect::make(0, 0, 320, 548)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + (c.barHidden ? " hidden" : ""));
    useSystemVersion(c.version);
    auto top = std::make_shared<ViewController>();
    top->setEdgesForExtendedLayout(c.edges);
    auto n = std::make_shared<NavigationController>(top);
    // Set before the view exists, so this also covers a bar hidden ahead of loadView.
    n->setNavigationBarHidden(c.barHidden, false);
    ASSERT_TRUE(setWindowRootViewController(*window, n));
    EXPECT_EQ(n->view()->frame(), c.navigationFrame);
    EXPECT_EQ(n->navigationBar()->frame(), c.barFrame);
    EXPECT_EQ(n->navigationBar()->isHidden(), c.barHidden);
    EXPECT_EQ(top->view()->frame(), c.contentFrame);
    EXPECT_EQ(top->view()->convertRect(top->view()->bounds(), n->view().get()),
              c.contentInNavigation);
    // From version 7 the bar's background fills the status bar's strip too.
    const Rect fill = n->navigationBar()->backgroundView()->frame();
    // In the bar's own coordinates: for a bar at y 20 the fill runs from -20 to 44, 64 in all; for
    // a bar at 0 it is just the bar's 44.
    EXPECT_EQ(fill.maxY(), NavigationBar::kHeight);
    EXPECT_EQ(fill.minY(), -c.barFrame.minY());
  }
}

// What the status bar's strip shows above a bar with a background image: the image when it is
// tall enough to cover the strip too, else black, never the bar's image stretched up while the
// screen's own decorations in the bar stay below.
TEST_F(NavigationControllerTest, OnlyATallBackgroundImageReachesBehindTheStatusBar) {
  useSystemVersion("7.1.2");
  auto n = std::make_shared<NavigationController>(root);
  ASSERT_TRUE(setWindowRootViewController(*window, n));
  const uint32_t green = 0xff068649u;
  struct Case {
    double imageHeight;
    Rgba8 statusBar;
  };
  // The bar begins at 20 and is 44 high, so 64 rows cover the strip and the bar, while 44 rows
  // cover the bar alone. The bytes 0x06, 0x86 and 0x49 of `green` are the 6, 134, 73 expected
  // here.
  for (const Case c : {Case{44, Rgba8{0, 0, 0, 255}}, Case{64, Rgba8{6, 134, 73, 255}}}) {
    SCOPED_TRACE(c.imageHeight);
    const int rows = static_cast<int>(c.imageHeight);
    n->navigationBar()->setBackgroundImage(
        Image::withPixels(320, rows, std::vector<uint32_t>(320u * rows, green)));
    window->layoutIfNeeded();
    auto shot = Renderer::snapshot(*window, 1, true);
    ASSERT_NE(shot, nullptr);
    // Row 10 lies in the strip (0 to 20), row 40 in the bar (20 to 64).
    EXPECT_EQ(shot->pixelAt(160, 10), c.statusBar);
    EXPECT_EQ(shot->pixelAt(160, 40), (Rgba8{6, 134, 73, 255}));
  }
}

TEST_F(NavigationControllerTest, HidingTheBarGivesTheTopViewTheWholeView) {
  root->setEdgesForExtendedLayout(kRectEdgeNone);
  // The bar is already visible; the call is made for its layout pass, which applies the edges
  // changed after SetUp laid the view out.
  navigation->setNavigationBarHidden(false, false);
  EXPECT_EQ(root->view()->frame(), Rect::make(0, 64, 320, 504));
  navigation->setNavigationBarHidden(true, true);
  EXPECT_TRUE(navigation->isNavigationBarHidden());
  EXPECT_EQ(root->view()->frame(), Rect::make(0, 0, 320, 568));
}

TEST_F(NavigationControllerTest, PresentingFromTheTopPresentsOverTheWholeStack) {
  auto modal = controller("M");
  ASSERT_TRUE(root->presentViewController(modal, false));
  EXPECT_EQ(navigation->visibleViewController(), modal);
  EXPECT_EQ(navigation->topViewController(), root);
  take();
  // Pushing under a presented screen changes the stack only: the navigation controller is off
  // screen until the dismissal.
  auto pushed = controller("P");
  ASSERT_TRUE(navigation->pushViewController(pushed, false));
  EXPECT_EQ(take(), Log{"P didLoad"});
  // The dismissal makes the container appear with a new top: announcedTop_ is still R, so P is
  // announced, between M's two lines.
  ASSERT_TRUE(modal->dismissViewControllerAnimated(false));
  EXPECT_EQ(take(), (Log{"M willDisappear", "willShow P", "P willAppear", "M didDisappear",
                         "P didAppear", "didShow P"}));
}

}  // namespace
}  // namespace platform::ui
