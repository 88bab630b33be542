/*
 * Drives NavigationBarConfig through real navigation controllers and reads the result back from
 * the bar's subviews: which views are there, in what order, with which tags and colours. The
 * fixture puts `root` in a navigation controller shown by the window, and its helpers look at the
 * bar of whatever controller `navigation` holds at that moment. Tests that need a fresh bar
 * therefore make their own screen and controller and assign it to `navigation` before they use the
 * helpers. Subviews are listed back to front, so a higher index lies nearer the viewer.
 */
#include "publish/ZNCommon/NavigationBarConfig.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ContrastTestSupport.h"
#include "platform/ui/ControllerTestSupport.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/WindowRoot.h"

namespace tidora {
namespace {

using platform::ui::Color;
using platform::ui::NavigationBar;
using platform::ui::Rect;
using platform::ui::View;
using platform::ui::ViewController;

// The memory-boost screen, told apart from the others by its class name.
class NewMemoryCleaningViewController : public ViewController {};

class NavigationBarConfigTest : public platform::ui::testing::ControllerTest {
 protected:
  // Being the window's root lets a test tap a button of the bar through the window and have the
  // touch reach it.
  void SetUp() override {
    navigation = std::make_shared<platform::ui::NavigationController>(root);
    ASSERT_TRUE(platform::ui::setWindowRootViewController(*window, navigation));
  }

  const std::shared_ptr<NavigationBar>& bar() const { return navigation->navigationBar(); }

  // Looks at direct subviews of the bar alone, the level on which the configuration puts its
  // content; a count above one means an old content bar was left in.
  std::vector<std::shared_ptr<TDNavigationBar>> contentBars() const {
    std::vector<std::shared_ptr<TDNavigationBar>> found;
    for (const auto& view : bar()->subviews()) {
      if (auto content = std::dynamic_pointer_cast<TDNavigationBar>(view)) found.push_back(content);
    }
    return found;
  }

  // Each comparison adds 0 or 1, so the sum is the number of direct subviews with the tag.
  int countTagged(int tag) const {
    int count = 0;
    for (const auto& view : bar()->subviews()) count += view->tag() == tag;
    return count;
  }

  long indexOf(const std::shared_ptr<View>& view) const {
    const auto& subviews = bar()->subviews();
    for (size_t i = 0; i < subviews.size(); ++i) {
      if (subviews[i] == view) return static_cast<long>(i);
    }
    return -1;
  }

  // The strip views (320 x 45 plain views) from back to front, by colour.
  std::vector<Color> stripColours() const {
    std::vector<Color> colours;
    for (const auto& view : bar()->subviews()) {
      // typeid compares the exact class, so an image view or label of the same size is not taken
      // for a strip. The height tells the content bar apart as well: it is 44 high, a strip 45.
      if (typeid(*view) == typeid(View) && view->frame() == Rect::make(0, 0, 320, 45)) {
        colours.push_back(view->backgroundColor());
      }
    }
    return colours;
  }

  std::shared_ptr<ViewController> root = std::make_shared<ViewController>();
  std::shared_ptr<platform::ui::NavigationController> navigation;
};

TEST_F(NavigationBarConfigTest, ConfiguringTwiceLeavesOneContentBarAndOneBackground) {
  NavigationBarConfig::configNavigationBar(
      *root, [] {}, [] {}, "First");
  // This count already includes the background and one content bar. The second call must swap
  // content one for one and add no background, so the count must come out the same.
  const size_t subviewsAfterFirst = bar()->subviews().size();
  NavigationBarConfig::configNavigationBar(
      *root, [] {}, [] {}, "Second");
  ASSERT_EQ(contentBars().size(), 1u);
  EXPECT_EQ(contentBars()[0]->textLabel()->text(), "Second");
  EXPECT_EQ(countTagged(NavigationBarConfig::kLightTag), 1);
  EXPECT_EQ(countTagged(NavigationBarConfig::kMiddleStripTag), 1);
  EXPECT_EQ(countTagged(NavigationBarConfig::kTopStripTag), 1);
  // The header names tags for two strips, the middle and the top one; counting by shape catches a
  // doubled bottom strip too.
  EXPECT_EQ(stripColours().size(), 3u);
  EXPECT_EQ(bar()->subviews().size(), subviewsAfterFirst);
  EXPECT_EQ(bar()->backgroundImage(),
            platform::ui::Image::named("navBarBackgroundStorage_email.png"));
}

TEST_F(NavigationBarConfigTest, StripColoursTellTheMemoryScreenFromTheOthers) {
  const Color red = Color::rgb(246, 77, 18);
  const Color blue = Color::rgb(17, 95, 177);
  struct Case {
    bool memoryScreen;
    std::vector<Color> backToFront;
  };
  // In both lists the red strip comes first, at the very back; the two above it are what differ
  // between the screens.
  for (const Case& c : {Case{true, {red, Color::rgb(246, 142, 18), Color::rgb(6, 134, 73)}},
                        Case{false, {red, blue, blue}}}) {
    SCOPED_TRACE(c.memoryScreen ? "memory screen" : "other screen");
    std::shared_ptr<ViewController> screen =
        c.memoryScreen ? std::make_shared<NewMemoryCleaningViewController>()
                       : std::make_shared<ViewController>();
    // The configuration finds the bar through the screen's navigation controller, so that must
    // exist before the call.
    auto nav = std::make_shared<platform::ui::NavigationController>(screen);
    NavigationBarConfig::configNavigationBar(
        *screen, [] {}, [] {}, "T");
    // From here stripColours() reads the new bar; without this it would look at the bar of `root`,
    // which was never dressed.
    navigation = nav;
    EXPECT_EQ(stripColours(), c.backToFront);
  }
}

TEST_F(NavigationBarConfigTest, StripsLieUnderTheLightAtTheSystemsIndexes) {
  struct Case {
    const char* version;
    long topStripIndex;
    long lightIndex;
    // The 6.1.3 row sits right on the limit: light at 5, head light at 6 and content bar at 7 make
    // eight subviews, which is not more than eight. On 7.1.2 the back indicator moves each of them
    // up by one, and the ninth subview turns the answer to true.
    bool exitBg;  // more than eight subviews
  };
  // Before the content bar: the background, the back indicator from version 7, the title holder.
  for (const Case c : {Case{"7.1.2", 4, 6, true}, Case{"6.1.3", 3, 5, false}}) {
    SCOPED_TRACE(c.version);
    // Set before the navigation controller is made, so that its bar is both built and dressed
    // under this version.
    useSystemVersion(c.version);
    auto screen = std::make_shared<ViewController>();
    navigation = std::make_shared<platform::ui::NavigationController>(screen);
    NavigationBarConfig::configNavigationBar(
        *screen, [] {}, [] {}, "T");
    EXPECT_EQ(NavigationBarConfig::getGreenTagWithViewController(*screen), c.topStripIndex);
    EXPECT_EQ(NavigationBarConfig::getLightTagWithViewController(*screen), c.lightIndex);
    EXPECT_EQ(NavigationBarConfig::isExitBgViewInViewController(*screen), c.exitBg);

    const auto& subviews = bar()->subviews();
    const auto light = subviews[c.lightIndex];
    EXPECT_TRUE(light->clipsToBounds());
    EXPECT_DOUBLE_EQ(light->alpha(), 0.8);
    ASSERT_EQ(light->subviews().size(), 1u);
    // The centre lies far above the container's top edge (y is -123), so part of the picture falls
    // outside the container and the clipping checked above cuts it off.
    EXPECT_EQ(light->subviews()[0]->center(), (platform::ui::Point{426, -123}));
    // The head light sits right above the light container, the content bar on top of all.
    auto head = std::dynamic_pointer_cast<platform::ui::ImageView>(subviews[c.lightIndex + 1]);
    // An assertion rather than an expectation, because the next check dereferences the pointer.
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->image(), platform::ui::Image::named("lighthead.png"));
    EXPECT_NE(std::dynamic_pointer_cast<TDNavigationBar>(subviews.back()), nullptr);
    // Bottom, middle, top strip, back to front, under the light.
    EXPECT_EQ(subviews[c.topStripIndex - 1]->tag(), NavigationBarConfig::kMiddleStripTag);
    EXPECT_EQ(subviews[c.topStripIndex - 2]->backgroundColor(), Color::rgb(246, 77, 18));
  }
}

// Zero is also the index of a real subview, the bar's own background, so callers must read it as
// "not found" and not as a place in the bar.
TEST_F(NavigationBarConfigTest, LookupsOfAnEmptyBarAnswerZero) {
  EXPECT_EQ(NavigationBarConfig::getGreenTagWithViewController(*root), 0);
  EXPECT_EQ(NavigationBarConfig::getLightTagWithViewController(*root), 0);
  EXPECT_FALSE(NavigationBarConfig::isExitBgViewInViewController(*root));
}

TEST_F(NavigationBarConfigTest,
       BackBarReplacesTheContentHidesTheSystemBackButtonAndBuildsNoBackground) {
  auto inner = std::make_shared<ViewController>();
  navigation->pushViewController(inner, false);
  // Pushing a second screen brings up the toolkit's back button. Checking that first shows that
  // its later absence comes from the configuration.
  ASSERT_TRUE(bar()->showsBackButton());
  std::vector<std::string> sent;
  NavigationBarConfig::configNavigationBar(
      *inner, [&] { sent.push_back("back"); }, "Plan");
  EXPECT_FALSE(bar()->showsBackButton());
  auto hider = inner->navigationItem()->leftBarButtonItem();
  ASSERT_NE(hider, nullptr);
  ASSERT_NE(hider->customView(), nullptr);
  EXPECT_EQ(hider->customView()->frame().size, (platform::ui::Size{0, 0}));
  EXPECT_EQ(countTagged(NavigationBarConfig::kLightTag), 0);
  ASSERT_EQ(contentBars().size(), 1u);
  const auto& back = contentBars()[0]->leftButton();
  // The window takes the tap in its own coordinates, so the button's bounds are converted with a
  // null view as the destination.
  ASSERT_TRUE(window->tap(back->convertRect(back->bounds(), nullptr).center()));
  EXPECT_EQ(sent, std::vector<std::string>{"back"});

  // The screen below takes the bar back with its own content when it returns.
  NavigationBarConfig::configNavigationBar(
      *root, [] {}, [] {}, "Home");
  // `inner` is still on top of the stack. Both screens share one navigation controller and so one
  // bar, which is why a call made for `root` replaces the content that `inner` put there.
  ASSERT_EQ(contentBars().size(), 1u);
  EXPECT_EQ(contentBars()[0]->textLabel()->text(), "Home");
}

TEST_F(NavigationBarConfigTest, BackButtonKeptByATwoButtonScreenReadsOnTheBlueStrips) {
  // The device screen with the clean module off dresses a pushed bar with the two-button
  // content, which keeps the bar's own back button.
  useSystemVersion("7.1.2");
  NavigationBarConfig::configNavigationBar(
      *root, [] {}, [] {}, "Home");
  auto inner = std::make_shared<ViewController>();
  navigation->pushViewController(inner, false);
  // Empty selectors give both content buttons neither image nor action. The strips were built by
  // the call for `root` and stay on the shared bar.
  NavigationBarConfig::configNavigationBar(*inner, nullptr, nullptr, "Device");
  ASSERT_TRUE(bar()->showsBackButton());
  const auto title = bar()->backButton()->titleColorForState(platform::ui::kControlStateNormal);
  ASSERT_TRUE(title);
  // The top strip covers the others.
  const long top = NavigationBarConfig::getGreenTagWithViewController(*inner);
  // Zero would mean that no top strip was found, and the colour read next would be that of some
  // other view.
  ASSERT_GT(top, 0);
  const Color strip = bar()->subviews()[static_cast<size_t>(top)]->backgroundColor();
  // The content bar tints the bar white from version 7. White on the blue (17, 95, 177) comes to
  // about 6.4 to 1 by the WCAG formula.
  EXPECT_GE(platform::ui::testing::contrastRatio(*title, strip),
            platform::ui::testing::kTextContrast);
}

TEST_F(NavigationBarConfigTest, SetButtonEnabledReachesTheContentBar) {
  NavigationBarConfig::setButtonEnabled(*root, false);  // no content bar yet: nothing happens
  NavigationBarConfig::configNavigationBar(
      *root, [] {}, [] {}, "T");
  // Asked again now that there are buttons: the state is kept by the buttons themselves, so it
  // applies to the content bar present at the time of the call.
  NavigationBarConfig::setButtonEnabled(*root, false);
  EXPECT_FALSE(contentBars()[0]->leftButton()->isEnabled());
  EXPECT_FALSE(contentBars()[0]->rightButton()->isEnabled());
  NavigationBarConfig::setButtonEnabled(*root, true);
  EXPECT_TRUE(contentBars()[0]->leftButton()->isEnabled());
}

TEST_F(NavigationBarConfigTest, RemovingWithoutAContentBarLeavesTheBarAsItIs) {
  // Even an undressed bar has subviews of its own, and removal must not take one of those instead.
  const size_t before = bar()->subviews().size();
  NavigationBarConfig::removeNavigationBarWithViewController(*root);
  EXPECT_EQ(bar()->subviews().size(), before);
}

TEST_F(NavigationBarConfigTest, ScreenWithoutNavigationControllerIsLeftAlone) {
  ViewController loose;
  NavigationBarConfig::configNavigationBar(
      loose, [] {}, [] {}, "T");
  NavigationBarConfig::configNavigationBar(
      loose, [] {}, "T");
  // With no bar to search, the lookup gives the same 0 as for a bar without the tag.
  EXPECT_EQ(NavigationBarConfig::getLightTagWithViewController(loose), 0);
  // Reads the bar of `root`: the calls for `loose` must not have landed on another screen's bar.
  EXPECT_TRUE(contentBars().empty());
}

TEST_F(NavigationBarConfigTest, BottomLineGoesFromSystemSix) {
  struct Case {
    const char* version;
    bool removed;
  };
  for (const Case c : {Case{"5.1.1", false}, Case{"6.0", true}, Case{"7.0.4", true}}) {
    SCOPED_TRACE(c.version);
    useSystemVersion(c.version);
    // The rounds share one bar, so the image set for 6.0 would otherwise still be there and let
    // the 7.0.4 round pass by itself.
    bar()->setShadowImage(nullptr);
    NavigationBarConfig::removeNavigationBarBottomLine(*root);
    // Comparing pointers is enough, since emptyShadowImage() returns the same object on every
    // call.
    EXPECT_EQ(bar()->shadowImage() == emptyShadowImage(), c.removed);
  }
}

TEST_F(NavigationBarConfigTest, ConfigTitleGivesTheScreenAWhiteCentredTitleView) {
  NavigationBarConfig::configTitle("Settings", *root);
  // The label belongs to the screen's navigation item and not to the bar's subviews, so it is
  // looked up there.
  auto label = std::dynamic_pointer_cast<platform::ui::Label>(root->navigationItem()->titleView());
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->frame(), Rect::make(0, 0, 140, 44));
  EXPECT_EQ(label->text(), "Settings");
  EXPECT_EQ(label->textColor(), Color::white());
  EXPECT_EQ(label->font(), platform::ui::Font::systemFontOfSize(20));
  EXPECT_EQ(label->textAlignment(), platform::ui::TextAlignment::Center);
}

}  // namespace
}  // namespace tidora
