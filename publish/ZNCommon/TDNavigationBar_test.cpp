/*
 * Builds bars through both forms of configNavigationBar and checks their layout, title drawing,
 * button images, tap handling and effect on the bar they join. Layout and image tests look at a
 * bar standing alone, while the tap tests first call install, because a tap needs a path from the
 * button up to the window. The selectors append a word to sent, so its contents show which buttons
 * fired and in what order.
 */
#include "publish/ZNCommon/TDNavigationBar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ControllerTestSupport.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/WindowRoot.h"

namespace tidora {
namespace {

using platform::ui::Button;
using platform::ui::kControlStateDisabled;
using platform::ui::kControlStateHighlighted;
using platform::ui::kControlStateNormal;
using platform::ui::Rect;

// A TDNavigationBar inside the bar of a navigation controller at the window's root, so taps go
// through the window as a finger's would.
class TDNavigationBarTest : public platform::ui::testing::ControllerTest {
 protected:
  void SetUp() override {
    navigation = std::make_shared<platform::ui::NavigationController>(controller("R"));
    // A fatal failure here also keeps the test body from running, so no test taps a window that
    // lacks its root controller.
    ASSERT_TRUE(platform::ui::setWindowRootViewController(*window, navigation));
  }

  void install(const std::shared_ptr<TDNavigationBar>& bar) {
    navigation->navigationBar()->addSubview(bar);
  }

  // Taps the middle of `button` through the window; true when the window took the tap.
  bool tap(const Button& button) {
    // With a null target view the rectangle comes back in window coordinates, so the bar has to be
    // installed before its buttons are tapped.
    return window->tap(button.convertRect(button.bounds(), nullptr).center());
  }

  std::shared_ptr<platform::ui::NavigationController> navigation;
  std::vector<std::string> sent;
};

TEST_F(TDNavigationBarTest, LaysOutTheTitleAndTwoButtonsOn320By44) {
  auto bar = TDNavigationBar::configNavigationBar(nullptr, {}, {}, "Memory");
  EXPECT_EQ(bar->frame(), Rect::make(0, 0, 320, 44));
  // The title spans 40 to 280, so its middle is 160, that of the bar. It overlaps the left button
  // (0 to 55) by 15 points and the right one (264 to 319) by 16.
  EXPECT_EQ(bar->textLabel()->frame(), Rect::make(40, 0, 240, 44));
  EXPECT_EQ(bar->textLabel()->text(), "Memory");
  EXPECT_EQ(bar->textLabel()->textColor(), platform::ui::Color::white());
  EXPECT_EQ(bar->textLabel()->textAlignment(), platform::ui::TextAlignment::Center);
  EXPECT_TRUE(bar->textLabel()->adjustsFontSizeToFitWidth());
  EXPECT_EQ(bar->leftButton()->frame(), Rect::make(0, 0, 55, 44));
  EXPECT_EQ(bar->rightButton()->frame(), Rect::make(264, 0, 55, 44));
}

// The title's letters stand in the middle of the bar, whatever their length, to within a pixel.
TEST_F(TDNavigationBarTest, TheTitleIsDrawnCentredOnTheBar) {
  for (const char* title : {"Memory", "Device Information", "Memory Boost / 内存加速"}) {
    SCOPED_TRACE(title);
    auto bar = TDNavigationBar::configNavigationBar(nullptr, {}, {}, title);
    // White letters have a red value of 255 and this background has 17, so the red channel alone,
    // split at 128, tells them apart.
    bar->setBackgroundColor(platform::ui::Color::rgb(17, 95, 177));
    auto shot = platform::ui::Renderer::snapshot(*bar, 1, true);
    ASSERT_NE(shot, nullptr);
    // The range starts inside out: if no pixel passes the threshold, right stays below left and
    // the assertion after the loops fails.
    int left = shot->pixelWidth();
    int right = -1;
    for (int x = 0; x < shot->pixelWidth(); ++x) {
      for (int y = 0; y < shot->pixelHeight(); ++y) {
        if (shot->pixelAt(x, y).r < 128) continue;
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
    ASSERT_GE(right, left) << "no title drawn";
    // right is the last lit column, so the letters end at right + 1: columns 100 to 219 of a
    // 320-pixel shot give (100 + 219 + 1) / 2 = 160, the exact middle.
    EXPECT_NEAR((left + right + 1) / 2.0, shot->pixelWidth() / 2.0, 1.0);
  }
}

TEST_F(TDNavigationBarTest, TwoButtonBarSendsEachSelectorOnTouchUpInside) {
  auto bar = TDNavigationBar::configNavigationBar(
      this, [&] { sent.push_back("device"); }, [&] { sent.push_back("settings"); }, "T");
  install(bar);
  ASSERT_TRUE(tap(*bar->leftButton()));
  ASSERT_TRUE(tap(*bar->rightButton()));
  ASSERT_TRUE(tap(*bar->leftButton()));
  EXPECT_EQ(sent, (std::vector<std::string>{"device", "settings", "device"}));
}

TEST_F(TDNavigationBarTest, ButtonImagesFollowTheSelectorsGiven) {
  struct Case {
    bool left;
    bool right;
  };
  // The four combinations show that wiring one button does not depend on the other. An unwired
  // button must have no events at all, not just no image.
  for (const Case c :
       {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
    SCOPED_TRACE(::testing::Message() << "left " << c.left << " right " << c.right);
    TDNavigationBar::Selector noop = [] {};
    auto bar = TDNavigationBar::configNavigationBar(nullptr, c.left ? noop : nullptr,
                                                    c.right ? noop : nullptr, "T");
    const auto check = [](const Button& button, bool wired, const char* normal,
                          const char* pressed) {
      if (!wired) {
        EXPECT_EQ(button.imageForState(kControlStateNormal), nullptr);
        EXPECT_EQ(button.imageForState(kControlStateDisabled), nullptr);
        EXPECT_EQ(button.allControlEvents(), 0u);
        return;
      }
      EXPECT_EQ(button.imageForState(kControlStateNormal), platform::ui::Image::named(normal));
      EXPECT_EQ(button.imageForState(kControlStateHighlighted),
                platform::ui::Image::named(pressed));
      EXPECT_EQ(button.imageForState(kControlStateDisabled), platform::ui::Image::named(pressed));
      EXPECT_EQ(button.allControlEvents(), platform::ui::kControlEventTouchUpInside);
    };
    check(*bar->leftButton(), c.left, "navDeviceInfo.png", "navDeviceInfo_Pressed.png");
    check(*bar->rightButton(), c.right, "navSettings.png", "navSettings_Pressed.png");
  }
}

// The image comparisons in the other tests would also hold if both sides were null; this test
// rules that out for the names they use.
TEST_F(TDNavigationBarTest, BundleHoldsTheButtonImages) {
  for (const char* name :
       {"navDeviceInfo.png", "navDeviceInfo_Pressed.png", "navSettings.png",
        "navSettings_Pressed.png", "navigationbarback.png", "navigationbarback_Pressed.png"}) {
    SCOPED_TRACE(name);
    auto image = platform::ui::Image::named(name);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->scale(), 2);
  }
}

TEST_F(TDNavigationBarTest, BackBarSendsItsSelectorAndLeavesTheRightButtonBare) {
  auto bar = TDNavigationBar::configNavigationBar(
      this, [&] { sent.push_back("back"); }, "Plan");
  install(bar);
  EXPECT_EQ(bar->leftButton()->imageForState(kControlStateNormal),
            platform::ui::Image::named("navigationbarback.png"));
  EXPECT_EQ(bar->leftButton()->imageForState(kControlStateHighlighted),
            platform::ui::Image::named("navigationbarback_Pressed.png"));
  EXPECT_EQ(bar->rightButton()->imageForState(kControlStateNormal), nullptr);
  ASSERT_TRUE(tap(*bar->leftButton()));
  // The window still takes this tap, but sent must not grow: the bare button has no selector to
  // run.
  ASSERT_TRUE(tap(*bar->rightButton()));
  EXPECT_EQ(sent, std::vector<std::string>{"back"});
}

TEST_F(TDNavigationBarTest, ButtonWithoutSelectorStillTakesTheTapAndDoesNothing) {
  auto bar = TDNavigationBar::configNavigationBar(
      nullptr, {}, [&] { sent.push_back("s"); }, "T");
  install(bar);
  const auto& left = bar->leftButton();
  const Rect inWindow = left->convertRect(left->bounds(), nullptr);
  EXPECT_EQ(inWindow.size, (platform::ui::Size{55, 44}));
  // The hit must be the button itself, so a tap on an unwired button does not fall through to a
  // view behind it.
  EXPECT_EQ(window->hitTest(inWindow.center()), left);
  EXPECT_TRUE(window->tap(inWindow.center()));
  EXPECT_TRUE(sent.empty());
}

TEST_F(TDNavigationBarTest, SetEnabledTurnsBothButtonsOffAndOn) {
  auto bar = TDNavigationBar::configNavigationBar(
      this, [&] { sent.push_back("l"); }, [&] { sent.push_back("r"); }, "T");
  install(bar);
  bar->setEnabled(false);
  EXPECT_FALSE(bar->leftButton()->isEnabled());
  EXPECT_FALSE(bar->rightButton()->isEnabled());
  // Whether the window takes these taps is left open; what counts is that no selector runs.
  tap(*bar->leftButton());
  tap(*bar->rightButton());
  EXPECT_TRUE(sent.empty());
  bar->setEnabled(true);
  ASSERT_TRUE(tap(*bar->rightButton()));
  // Exactly one entry also shows that the taps made while disabled were not kept and delivered
  // later.
  EXPECT_EQ(sent, std::vector<std::string>{"r"});
}

TEST_F(TDNavigationBarTest, JoiningABarTakesItsLineAwayFromSystemSix) {
  struct Case {
    const char* version;
    bool lineRemoved;
  };
  for (const Case c : {Case{"5.1.1", false}, Case{"6.1", true}, Case{"7.1.2", true}}) {
    SCOPED_TRACE(c.version);
    // The version has to be set before the bar is joined, since joining is the moment that decides
    // about the line.
    useSystemVersion(c.version);
    auto bar = std::make_shared<platform::ui::NavigationBar>();
    bar->addSubview(TDNavigationBar::configNavigationBar(nullptr, {}, "T"));
    EXPECT_EQ(bar->shadowImage() == emptyShadowImage(), c.lineRemoved);
  }
}

}  // namespace
}  // namespace tidora
