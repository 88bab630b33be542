/*
 * Checks the reported position of views inside and outside a window, then the store that ties a
 * private object to a public one's address. The position tests build small view trees by hand; the
 * store test runs on a virtual clock, because the release it watches waits for the run loop.
 */
#include "sdk/ads/VZAViewUtilities.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "sdk/ads/AdsTestSupport.h"
#include "sdk/ads/VZAPrivateUtilities.h"

namespace tidora {
namespace {

using platform::Value;
using platform::ui::Rect;
using platform::ui::View;
using platform::ui::Window;

// Each frame is shifted by the container's origin: x -30 becomes -20, and with a width of 20 the
// right edge lands on 0, just out of sight. The cases sit in pairs on either side of each edge.
TEST(VZAViewUtilitiesTest, PositionInTheWindowAndVisibility) {
  platform::DeviceProfile profile;
  profile.screenHeight = 480;
  testing::ScopedAdsDeviceProfile scoped(profile);
  auto window = std::make_shared<Window>(Rect::make(0, 0, 320, 480));
  auto container = std::make_shared<View>(Rect::make(10, 100, 300, 300));
  window->addSubview(container);
  const platform::ui::Screen& screen = platform::ui::Screen::main();

  struct Case {
    Rect frame;
    bool hidden;
    double x;
    double y;
    bool visible;
  };
  // The application frame is 320 by 460 below the status bar; the container sits at (10, 100).
  const Case cases[] = {
      {Rect::make(0, 0, 320, 50), false, 10, 100, true},
      {Rect::make(0, 0, 320, 50), true, 10, 100, false},
      {Rect::make(-30, 0, 20, 50), false, -20, 100, false},   // x + width <= 0
      {Rect::make(-29, 0, 20, 50), false, -19, 100, true},
      {Rect::make(0, -150, 20, 50), false, 10, -50, false},   // y + height <= 0
      {Rect::make(310, 0, 20, 50), false, 320, 100, true},    // left edge on the frame's width
      {Rect::make(311, 0, 20, 50), false, 321, 100, false},
      {Rect::make(0, 360, 20, 50), false, 10, 460, true},
      {Rect::make(0, 361, 20, 50), false, 10, 461, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.frame.origin.x) + "," + std::to_string(c.frame.origin.y));
    auto ad = std::make_shared<View>(c.frame);
    ad->setHidden(c.hidden);
    container->addSubview(ad);
    const auto position = VZAViewUtilities::positionOf(*ad, screen);
    ASSERT_TRUE(position);
    // The size is the same as in the frame, since the conversion here only moves the view.
    EXPECT_EQ(*position, (Value::Dictionary{{"x", c.x},
                                            {"y", c.y},
                                            {"width", c.frame.size.width},
                                            {"height", c.frame.size.height},
                                            {"visible", c.visible}}));
    // The container serves every case, so each view leaves before the next is added.
    ad->removeFromSuperview();
  }
}

// Three ways to have no position: no superview at all, a superview that is itself in no window,
// and a window, which has no superview.
TEST(VZAViewUtilitiesTest, AViewOutsideAWindowHasNoPosition) {
  auto loose = std::make_shared<View>(Rect::make(0, 0, 10, 10));
  EXPECT_FALSE(VZAViewUtilities::positionOf(*loose, platform::ui::Screen::main()));
  auto parent = std::make_shared<View>(Rect::make(0, 0, 100, 100));
  parent->addSubview(loose);
  EXPECT_FALSE(VZAViewUtilities::positionOf(*loose, platform::ui::Screen::main()));
  auto window = std::make_shared<Window>(Rect::make(0, 0, 320, 480));
  EXPECT_FALSE(VZAViewUtilities::positionOf(*window, platform::ui::Screen::main()));
}

TEST(VZAPrivateUtilitiesTest, ARemovedPrivateLivesUntilTheNextPass) {
  platform::testing::ScopedVirtualClock clock(1000);
  int publicObject = 0;
  auto privateObject = std::make_shared<std::string>("state");
  std::weak_ptr<std::string> watch = privateObject;
  VZAPrivateUtilities::setPrivateObject(privateObject, &publicObject);
  privateObject.reset();
  // The local pointer has been reset, so the store's own hold is what keeps the object alive.
  EXPECT_EQ(*VZAPrivateUtilities::privateObjectForKey<std::string>(&publicObject), "state");

  VZAPrivateUtilities::removePrivateObjectForKey(&publicObject);
  EXPECT_FALSE(VZAPrivateUtilities::privateObjectForKey(&publicObject));
  // Removal hides the object from lookups at once but does not destroy it: the last hold is
  // dropped when the run loop next turns, so code still running on the object can finish.
  EXPECT_FALSE(watch.expired());
  platform::RunLoop::main().runUntil([&] { return watch.expired(); }, 1);
  EXPECT_TRUE(watch.expired());

  VZAPrivateUtilities::removePrivateObjectForKey(&publicObject);  // nothing left: no effect
  // An address that was never registered gives an empty pointer.
  int other = 0;
  EXPECT_FALSE(VZAPrivateUtilities::privateObjectForKey(&other));
}

}  // namespace
}  // namespace tidora
