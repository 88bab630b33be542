/*
 * Checks the page-view proxy against a recording delegate placed behind it. Each test builds a
 * controller, gives it a delegate or none, installs the proxy with createDelegateOnTarget, then
 * drives the controller or calls its delegate directly. The results are read from two places: the
 * calls the wrapped delegate recorded and the page-view total held by the WendleImpl singleton.
 * That total and the current session are process-wide, so the fixture resets both around every
 * test.
 */
#include "sdk/wendle/WendlePageViewDelegate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/TestSupport.h"
#include "sdk/wendle/WendleImpl.h"
#include "sdk/wendle/WendleSession.h"

namespace tidora {
namespace {

using platform::ui::NavigationController;
using platform::ui::TabBarController;
using platform::ui::ViewController;

// Stands for the delegate an app had set before the proxy came. It records what it is told and
// refuses just the tab titled "locked", so a test can see whether its answer still reaches the
// controller.
class Wrapped : public platform::ui::NavigationControllerDelegate,
                public platform::ui::TabBarControllerDelegate {
 public:
  void navigationControllerDidShowViewController(NavigationController&, ViewController& c,
                                                 bool) override {
    calls.push_back("shown " + c.title());
  }
  // Questions are not recorded, so `calls` holds notifications alone.
  bool tabBarControllerShouldSelectViewController(TabBarController&, ViewController& c) override {
    return c.title() != "locked";
  }
  void tabBarControllerDidSelectViewController(TabBarController&, ViewController& c) override {
    calls.push_back("selected " + c.title());
  }
  std::vector<std::string> calls;
};

std::shared_ptr<ViewController> titled(std::string title) {
  auto controller = std::make_shared<ViewController>();
  controller->setTitle(std::move(title));
  return controller;
}

// The sandbox and virtual clock are members, so they exist before the constructor body opens the
// session and outlast the resets in the destructor body.
class WendlePageViewDelegateTest : public ::testing::Test {
 protected:
  WendlePageViewDelegateTest() : clock_(1388534400.0) {
    WendleImpl::instance().resetForTesting();
    WendleSession::resetForTesting();
    WendleSession::setupCurrentSessionWithKey(std::string("QH7KD2MWP4RXN8TV3JLB"));
  }
  ~WendlePageViewDelegateTest() override {
    WendleImpl::instance().resetForTesting();
    WendleSession::resetForTesting();
  }
  int32_t pageViews() { return WendleImpl::instance().pageViewCount(); }
  // Pending work is finished at the old time before the clock moves, so the next selection is one
  // second away from the previous one and the session can count it as a separate view.
  void later() {
    WendleImpl::instance().waitUntilIdle();
    clock_->advance(1);
  }

  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_;
};

TEST_F(WendlePageViewDelegateTest, TabSelectionsCountAndTheWrappedDelegateStillDecides) {
  auto tabs = std::make_shared<TabBarController>();
  ASSERT_TRUE(tabs->setViewControllers({titled("home"), titled("locked"), titled("more")}));
  auto wrapped = std::make_shared<Wrapped>();
  tabs->setDelegate(wrapped);
  WendlePageViewDelegate::createDelegateOnTarget(tabs);
  EXPECT_NE(tabs->delegate().get(),
            static_cast<platform::ui::TabBarControllerDelegate*>(wrapped.get()));

  // The refusal also has to keep the did-select call from happening: below, `calls` holds only
  // "selected more" and the total is 1, not 2.
  EXPECT_FALSE(tabs->userSelect(1));  // refused behind the proxy as before
  later();
  EXPECT_TRUE(tabs->userSelect(2));
  EXPECT_EQ(wrapped->calls, (std::vector<std::string>{"selected more"}));
  EXPECT_EQ(pageViews(), 1);

  // Without a wrapped delegate every selection is allowed, and counted.
  auto bare = std::make_shared<TabBarController>();
  // Index 1 bears the title that Wrapped refuses; with nothing behind the proxy it goes through.
  // The total carries on from the first controller, hence 1 + 1 = 2.
  ASSERT_TRUE(bare->setViewControllers({titled("a"), titled("locked")}));
  WendlePageViewDelegate::createDelegateOnTarget(bare);
  later();
  EXPECT_TRUE(bare->userSelect(1));
  EXPECT_EQ(pageViews(), 2);
}

TEST_F(WendlePageViewDelegateTest, ShownNavigationScreensCountAfterTheWrappedDelegateHears) {
  auto navigation = std::make_shared<NavigationController>(titled("root"));
  auto wrapped = std::make_shared<Wrapped>();
  navigation->setDelegate(wrapped);
  WendlePageViewDelegate::createDelegateOnTarget(navigation);
  auto screen = titled("next");
  // The delegate methods are called by hand, in the order of a transition. Only the did-show call
  // may count, so the total is still 0 between the two.
  navigation->delegate()->navigationControllerWillShowViewController(*navigation, *screen, true);
  EXPECT_EQ(pageViews(), 0);
  navigation->delegate()->navigationControllerDidShowViewController(*navigation, *screen, true);
  EXPECT_EQ(wrapped->calls, (std::vector<std::string>{"shown next"}));
  EXPECT_EQ(pageViews(), 1);
}

TEST_F(WendlePageViewDelegateTest, OtherControllersAreLeftAlone) {
  // Neither a plain controller nor a null pointer may crash the call or add a page view.
  auto plain = titled("plain");
  WendlePageViewDelegate::createDelegateOnTarget(plain);
  WendlePageViewDelegate::createDelegateOnTarget(nullptr);
  EXPECT_EQ(pageViews(), 0);
}

}  // namespace
}  // namespace tidora
