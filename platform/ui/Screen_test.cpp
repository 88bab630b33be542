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

}  // namespace
}  // namespace platform::ui
