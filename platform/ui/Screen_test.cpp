/*
 * Checks that Screen's figures track the current device profile and the status bar flag, and that
 * the strip left by the bar turns with the interface orientation. The tests write the shared
 * DeviceProfile and Application state and then read Screen::main(), which computes its answers on
 * the spot. That state outlives a test, so the fixture resets the application on both sides and
 * puts the saved profile back.
 */
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

#include "platform/system/DeviceProfile.h"
#include "platform/ui/Application.h"

namespace platform::ui {
namespace {

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { Application::shared().reset(); }
  void TearDown() override {
    DeviceProfile::setCurrent(saved_);
    Application::shared().reset();
  }

  // Copied while the fixture is constructed, before SetUp and the test body run, so it still holds
  // the profile that was current before the test replaced it.
  const DeviceProfile saved_ = DeviceProfile::current();
};

TEST_F(ScreenTest, FiguresFollowTheProfileAndTheStatusBar) {
  struct Case {
    double height;
    bool statusBarHidden;
    Rect bounds;
    Size pixels;
    Rect applicationFrame;
  };
  // With the bar shown on the 568-point screen, the frame starts at y 20 and is 568 - 20 = 548
  // high; at two pixels per point the height is 1136 pixels.
  const Case cases[] = {
      {568, false, Rect::make(0, 0, 320, 568), Size{640, 1136}, Rect::make(0, 20, 320, 548)},
      {568, true, Rect::make(0, 0, 320, 568), Size{640, 1136}, Rect::make(0, 0, 320, 568)},
      {480, false, Rect::make(0, 0, 320, 480), Size{640, 960}, Rect::make(0, 20, 320, 460)},
      {480, true, Rect::make(0, 0, 320, 480), Size{640, 960}, Rect::make(0, 0, 320, 480)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.height << (c.statusBarHidden ? " hidden" : " shown"));
    DeviceProfile profile;
    profile.screenHeight = c.height;
    DeviceProfile::setCurrent(profile);
    Application::shared().setStatusBarHidden(c.statusBarHidden);
    const Screen& screen = Screen::main();
    EXPECT_EQ(screen.bounds(), c.bounds);
    EXPECT_EQ(screen.scale(), 2);
    EXPECT_EQ(screen.pixelSize(), c.pixels);
    EXPECT_EQ(screen.applicationFrame(), c.applicationFrame);
  }
}

// Turned, the bar follows the interface's top edge: what it leaves is a strip short on that side
// only, and never the upright bar's strip at the screen's top.
TEST_F(ScreenTest, TheStatusBarLiesAlongTheTopOfTheTurnedInterface) {
  DeviceProfile profile;
  profile.screenHeight = 568;
  DeviceProfile::setCurrent(profile);
  // The rectangles stay in upright coordinates, so LandscapeLeft loses 20 points of width at the
  // left (x 20, width 300) and keeps the height of 568.
  const struct {
    InterfaceOrientation orientation;
    Rect shown;
    Rect hidden;
  } cases[] = {
      {InterfaceOrientation::Portrait, Rect::make(0, 20, 320, 548), Rect::make(0, 0, 320, 568)},
      {InterfaceOrientation::PortraitUpsideDown, Rect::make(0, 0, 320, 548),
       Rect::make(0, 0, 320, 568)},
      {InterfaceOrientation::LandscapeLeft, Rect::make(20, 0, 300, 568),
       Rect::make(0, 0, 320, 568)},
      {InterfaceOrientation::LandscapeRight, Rect::make(0, 0, 300, 568),
       Rect::make(0, 0, 320, 568)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.orientation));
    // Set explicitly on each pass, because the previous one ended with the bar hidden.
    Application::shared().setStatusBarHidden(false);
    EXPECT_EQ(Screen::main().applicationFrame(c.orientation), c.shown);
    Application::shared().setStatusBarHidden(true);
    EXPECT_EQ(Screen::main().applicationFrame(c.orientation), c.hidden);
  }
}

}  // namespace
}  // namespace platform::ui
