// The flying broom's flashing: the alternating images and stars tick by tick, a restart that
// leaves one timer and starts counting again, and a stop that holds everything still.
#include "src/clean/BroomMovingView.h"

#include <gtest/gtest.h>

#include <memory>

#include "src/clean/MainWidgetTestSupport.h"

namespace tidora {
namespace {

using testing::isImage;

class BroomMovingViewTest : public testing::MainWidgetTest {
 protected:
  std::shared_ptr<BroomMovingView> broom =
      std::make_shared<BroomMovingView>(platform::ui::Rect::make(0, 0, 125, 365));
};

TEST_F(BroomMovingViewTest, FlashesAlternateBroomImagesAndStars) {
  struct Tick {
    double at;
    int count;
    double starsAlpha;
    const char* image;
  };
  // The first flash runs at once (an even count: stars out, first image), then one per 0.2 s.
  const Tick ticks[] = {
      {0.0, 1, 0, "broomMoving1.png"},
      {0.21, 2, 1, "broomMoving2.png"},
      {0.41, 3, 0, "broomMoving1.png"},
      {0.61, 4, 1, "broomMoving2.png"},
  };
  broom->showAllView();
  broom->startFlashing();
  for (const Tick& tick : ticks) {
    SCOPED_TRACE(tick.at);
    runTo(tick.at);
    EXPECT_EQ(broom->flashingCount(), tick.count);
    EXPECT_DOUBLE_EQ(broom->movingStarsView()->alpha(), tick.starsAlpha);
    EXPECT_TRUE(isImage(broom->movingBroomView()->image(), tick.image));
  }
}

TEST_F(BroomMovingViewTest, StartingAgainRestartsTheCountWithOneTimer) {
  broom->startFlashing();
  runTo(0.5);
  ASSERT_EQ(broom->flashingCount(), 3);
  broom->startFlashing();
  EXPECT_EQ(broom->flashingCount(), 1);
  // One timer: four more ticks in 0.9 s, not eight.
  runTo(1.4);
  EXPECT_EQ(broom->flashingCount(), 5);
}

TEST_F(BroomMovingViewTest, StopHoldsTheLookAndClearsTheCount) {
  broom->startFlashing();
  runTo(0.3);
  broom->stopFlashing();
  EXPECT_FALSE(broom->isFlashing());
  EXPECT_EQ(broom->flashingCount(), 0);
  const double stars = broom->movingStarsView()->alpha();
  const auto image = broom->movingBroomView()->image();
  runTo(2);
  EXPECT_EQ(broom->flashingCount(), 0);
  EXPECT_DOUBLE_EQ(broom->movingStarsView()->alpha(), stars);
  EXPECT_EQ(broom->movingBroomView()->image(), image);
}

TEST_F(BroomMovingViewTest, ABroomLetGoWhileFlashingStopsItsTimer) {
  broom->startFlashing();
  std::weak_ptr<BroomMovingView> weak = broom;
  broom.reset();
  EXPECT_TRUE(weak.expired());
  runTo(1);  // the timer's tick finds nothing to flash
}

}  // namespace
}  // namespace tidora
