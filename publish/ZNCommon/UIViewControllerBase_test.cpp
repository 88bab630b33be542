/*
 * Checks when a screen may close, whom it asks, and how its background, bar buttons and pool
 * behave. The fixture puts the screen above a plain root controller inside a window's navigation
 * controller, so a test starts with a stack of two. Closing is animated, so tests that look at the
 * stack go through stackAfterTransition. AskedDelegate supplies a fixed answer and records the
 * questions, which shows both the outcome and whether the delegate was consulted at all.
 */
#include "publish/ZNCommon/UIViewControllerBase.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ControllerTestSupport.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/WindowRoot.h"

namespace tidora {
namespace {

using platform::Value;
using platform::ui::ViewController;

class AskedDelegate : public UIViewControllerBaseDelegate {
 public:
  explicit AskedDelegate(std::optional<bool> answer) : answer_(answer) {}
  std::optional<bool> controllerWillCloseWithArgs(UIViewControllerBase& controller,
                                                  const Value& args) override {
    asked.push_back(args.asString().value_or("<none>"));
    return answer_;
  }
  std::vector<std::string> asked;

 private:
  std::optional<bool> answer_;
};

// A screen whose viewDidLoad paints its view: the base's background must still win.
class PaintingScreen : public UIViewControllerBase {
 public:
  void viewDidLoad() override {
    loaded = true;
    view()->setBackgroundColor(platform::ui::Color::white());
  }
  // Shows that create() really ran viewDidLoad, without which the colour check would prove
  // nothing.
  bool loaded = false;
};

class UIViewControllerBaseTest : public platform::ui::testing::ControllerTest {
 protected:
  void SetUp() override {
    // The screen already exists here, since member initialisers run before SetUp; only the
    // navigation controller has to wait for root and the window.
    navigation = std::make_shared<platform::ui::NavigationController>(root);
    ASSERT_TRUE(platform::ui::setWindowRootViewController(*window, navigation));
    navigation->pushViewController(screen, false);
  }

  std::vector<std::shared_ptr<ViewController>> stackAfterTransition() {
    // close() pops with animation, so the loop runs for the length of the transition before the
    // stack is read.
    runFor(platform::ui::kTransitionDuration);
    return navigation->viewControllers();
  }

  std::shared_ptr<ViewController> root = std::make_shared<ViewController>();
  std::shared_ptr<UIViewControllerBase> screen = UIViewControllerBase::create();
  std::shared_ptr<platform::ui::NavigationController> navigation;
};

TEST_F(UIViewControllerBaseTest, CloseAsksTheDelegateAndPopsOnlyWhenAllowed) {
  struct Case {
    const char* name;
    bool hasDelegate;
    std::optional<bool> answer;
    bool closes;
  };
  // Each case pushes a fresh screen on top of root and screen, and leaves the stack at those two
  // again for the next one.
  for (const Case c : {Case{"no delegate", false, std::nullopt, true},
                       Case{"delegate without the question", true, std::nullopt, true},
                       Case{"delegate says yes", true, true, true},
                       Case{"delegate says no", true, false, false}}) {
    SCOPED_TRACE(c.name);
    auto current = UIViewControllerBase::create();
    ASSERT_TRUE(navigation->pushViewController(current, false));
    auto delegate = std::make_shared<AskedDelegate>(c.answer);
    // The controller holds its delegate weakly; the local pointer keeps it alive until the round
    // ends.
    if (c.hasDelegate) current->setDelegate(delegate);

    EXPECT_EQ(current->close(Value("args")), c.closes);
    if (c.hasDelegate) {
      // A single entry proves that the question was put once and carried the caller's arguments.
      EXPECT_EQ(delegate->asked, std::vector<std::string>{"args"});
    }
    EXPECT_EQ(stackAfterTransition().back() == current, !c.closes);
    // A refused screen is still on the stack and has to be removed by hand; an allowed one has
    // already gone.
    if (!c.closes) navigation->popViewControllerAnimated(false);
  }
}

TEST_F(UIViewControllerBaseTest, CloseBelowTheTopRefusesWithoutAskingTheDelegate) {
  auto delegate = std::make_shared<AskedDelegate>(true);
  screen->setDelegate(delegate);
  navigation->pushViewController(std::make_shared<ViewController>(), false);
  EXPECT_FALSE(screen->close());
  EXPECT_TRUE(delegate->asked.empty());
  // Root, screen and the plain controller above it are all still there, which makes 3.
  EXPECT_EQ(stackAfterTransition().size(), 3u);
}

TEST_F(UIViewControllerBaseTest, CloseOutsideANavigationControllerRefuses) {
  auto loose = UIViewControllerBase::create();
  // A controller that was never pushed has no navigation controller, so close() stops at its first
  // check.
  EXPECT_FALSE(loose->close());
}

TEST_F(UIViewControllerBaseTest, BackButtonPressAsksWithoutPopping) {
  auto delegate = std::make_shared<AskedDelegate>(false);
  screen->setDelegate(delegate);
  EXPECT_FALSE(screen->whenBackButtonPressed());
  EXPECT_EQ(delegate->asked, std::vector<std::string>{"<none>"});
  EXPECT_EQ(stackAfterTransition().back(), screen);
}

TEST_F(UIViewControllerBaseTest, DelegateIsNotRetained) {
  auto delegate = std::make_shared<AskedDelegate>(false);
  screen->setDelegate(delegate);
  // This drops the last owner. The delegate would have answered false, so the successful close
  // below shows that it was no longer asked.
  delegate.reset();
  EXPECT_EQ(screen->delegate(), nullptr);
  EXPECT_TRUE(screen->close());
}

TEST_F(UIViewControllerBaseTest, CreateLoadsTheViewThenPaintsItDark) {
  auto painted = UIViewControllerBase::create<PaintingScreen>();
  EXPECT_TRUE(painted->loaded);
  // viewDidLoad painted the view white; create() paints afterwards, so the dark colour is the one
  // left.
  EXPECT_EQ(painted->view()->backgroundColor(), platform::ui::Color::rgb(48, 50, 58));
}

TEST_F(UIViewControllerBaseTest, RightButtonBecomesTheBarItemAndTakesNewTexts) {
  auto button = screen->initNavigationRightButton("Save");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->frame().size, (platform::ui::Size{60, 30}));  // the bar places it
  EXPECT_EQ(button->titleForState(platform::ui::kControlStateNormal), "Save");
  EXPECT_EQ(button->titleLabel()->font(), platform::ui::Font::systemFontOfSize(15));
  auto background = button->backgroundImageForState(platform::ui::kControlStateNormal);
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(background->leftCapWidth(), 10);
  EXPECT_EQ(background->topCapHeight(), 15);
  // Compared by pointer: the two states must not share one image object.
  EXPECT_NE(button->backgroundImageForState(platform::ui::kControlStateHighlighted), background);
  EXPECT_EQ(screen->navigationItem()->rightBarButtonItem()->customView(), button);

  screen->setNavigationRightButtonText("Done");
  // The bar item holds this same button, so the new text shows through the local pointer.
  EXPECT_EQ(button->titleForState(platform::ui::kControlStateNormal), "Done");
}

TEST_F(UIViewControllerBaseTest, ButtonTextsSkipItemsThatAreNotButtons) {
  // No left item, then a left item whose custom view is a plain view: nothing to retitle.
  screen->setNavigationLeftButtonText("Back");
  auto plain = std::make_shared<platform::ui::View>();
  screen->navigationItem()->setLeftBarButtonItem(
      std::make_shared<platform::ui::BarButtonItem>(plain));
  screen->setNavigationLeftButtonText("Back");
  EXPECT_EQ(screen->navigationItem()->leftBarButtonItem()->customView(), plain);
}

TEST_F(UIViewControllerBaseTest, PoolHoldsObjectsUntilDrained) {
  auto first = std::make_shared<int>(1);
  auto second = std::make_shared<int>(2);
  std::weak_ptr<int> watch = first;
  screen->addObjectToPool(first, nullptr);
  screen->addObjectToPool(second, first);  // replaces the first
  // Gives up the test's own reference. The object can then expire only if the pool let go of it
  // when second took its place, which also leaves the count at 1 and not 2.
  first.reset();
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(screen->pool().count(), 1u);
  screen->drain();
  EXPECT_EQ(screen->pool().count(), 0u);
}

}  // namespace
}  // namespace tidora
