// The wand's twinkling: stars between half and full light by the count's parity, and a count
// that a restart or a stop keeps.
#include "src/clean/MagicWandView.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/ui/Animation.h"
#include "src/clean/MainWidgetTestSupport.h"

namespace tidora {
namespace {

class MagicWandViewTest : public testing::MainWidgetTest {
 protected:
  std::shared_ptr<MagicWandView> wand =
      std::make_shared<MagicWandView>(platform::ui::Rect::make(0, 0, 216, 168));
};

TEST_F(MagicWandViewTest, StarsTwinkleBetweenHalfAndFullLight) {
  wand->startFlashing();
  // The first flash (count 0) dims the stars to half over 0.4 s.
  EXPECT_DOUBLE_EQ(wand->starsView()->alpha(), 0.5);
  runTo(0.21);
  EXPECT_EQ(wand->flashingCount(), 2);
  EXPECT_DOUBLE_EQ(wand->starsView()->alpha(), 1);
  runTo(0.41);
  EXPECT_DOUBLE_EQ(wand->starsView()->alpha(), 0.5);
}

TEST_F(MagicWandViewTest, RestartAndStopKeepTheCount) {
  wand->startFlashing();
  runTo(0.3);
  ASSERT_EQ(wand->flashingCount(), 2);
  wand->startFlashing();
  EXPECT_EQ(wand->flashingCount(), 3);
  runTo(1.2);  // one timer: four more ticks
  EXPECT_EQ(wand->flashingCount(), 7);
  wand->stopFlashing();
  EXPECT_FALSE(wand->isFlashing());
  runTo(3);
  EXPECT_EQ(wand->flashingCount(), 7);
}

}  // namespace
}  // namespace tidora
