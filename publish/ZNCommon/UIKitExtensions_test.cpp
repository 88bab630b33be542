// Tests of the screen, image, scroll view and page control categories.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Application.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "publish/ZNCommon/UIImage+ZNExtensions.h"
#include "publish/ZNCommon/UIPageControl+ZNExtension.h"
#include "publish/ZNCommon/UIScreen+ZNExtension.h"
#include "publish/ZNCommon/UIScrollView+ZNExtension.h"
#include "publish/ZNCommon/common.h"

namespace tidora {
namespace {

using platform::ui::Image;
using platform::ui::Rect;
using platform::ui::Rgba8;

TEST(UIScreenZNTest, KeepsTheFirstFiguresAsFloatingPointNumbers) {
  // The profile is shared by the whole process, so the current one is kept here and put back at
  // the end for the tests that run later.
  const platform::DeviceProfile saved = platform::DeviceProfile::current();
  platform::DeviceProfile profile = saved;
  profile.screenHeight = 568;
  platform::DeviceProfile::setCurrent(profile);
  // Another test may already have filled the cache, so it is emptied after the profile changes and
  // before the first reading; otherwise the old figures would answer.
  UIScreenZN::resetForTesting();

  EXPECT_EQ(UIScreenZN::screenWidth(), 320.0);
  EXPECT_EQ(UIScreenZN::screenHeight(), 568.0);
  EXPECT_EQ(UIScreenZN::frameLeft(), 0.0);
  // The application frame begins below a status bar 20 points high, which leaves 568 - 20 = 548
  // points of height.
  EXPECT_EQ(UIScreenZN::frameTop(), 20.0);
  EXPECT_EQ(UIScreenZN::frameWidth(), 320.0);
  EXPECT_EQ(UIScreenZN::frameHeight(), 548.0);

  profile.screenHeight = 480;
  platform::DeviceProfile::setCurrent(profile);
  EXPECT_EQ(UIScreenZN::screenHeight(), 568.0) << "kept from the first reading";
  // Only common's copy is emptied here: it reads the new 480, while UIScreenZN has just answered
  // 568 under the same profile.
  common::resetScreenCacheForTesting();
  EXPECT_EQ(common::screenHeight(), 480) << "common keeps a copy of its own";

  // The profile goes back before the two caches are emptied, so whichever test reads next fills
  // them from the restored device.
  platform::DeviceProfile::setCurrent(saved);
  UIScreenZN::resetForTesting();
  common::resetScreenCacheForTesting();
}

// An image whose pixel (x, y) is opaque with red = x and green = y, so a cut shows where it came
// from.
std::shared_ptr<Image> gradient(int width, int height, double scale) {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Packs alpha, red, green and blue from the high byte down: x = 4, y = 6 gives 0xFF040600.
      // Each coordinate has one byte, so both sides of the image must stay within 256 pixels.
      pixels.push_back(0xFF000000u | static_cast<uint32_t>(x) << 16 |
                       static_cast<uint32_t>(y) << 8);
    }
  }
  return Image::withPixels(width, height, std::move(pixels), scale);
}

TEST(UIImageZNTest, CutsInBitmapPixelsAndStripsInPoints) {
  // 40 x 20 pixels at scale 2: 20 x 10 points.
  const auto image = gradient(40, 20, 2);
  // clip takes its rectangle in bitmap pixels, so 10 x 8 stays 10 x 8. The strips are measured in
  // points or as a share of the height: 3 points at scale 2 keep 6 rows, and half of 20 rows is
  // 10. The bottom variants cut away instead of keeping: 2 points remove 4 rows and leave 16, and
  // a quarter removes 5 and leaves 15.
  const struct {
    const char* name;
    std::shared_ptr<Image> cut;
    int width, height;
    Rgba8 topLeft;
  } cases[] = {
      {"clip", clip(*image, Rect::make(4, 6, 10, 8)), 10, 8, {4, 6, 0, 255}},
      {"clipFromTop", clipFromTop(*image, 3), 40, 6, {0, 0, 0, 255}},
      {"clipFromTopRate", clipFromTopRate(*image, 0.5), 40, 10, {0, 0, 0, 255}},
      {"clipFromBottom", clipFromBottom(*image, 2), 40, 16, {0, 0, 0, 255}},
      {"clipFromBottomRate", clipFromBottomRate(*image, 0.25), 40, 15, {0, 0, 0, 255}},
  };
  for (const auto& c : cases) {
    ASSERT_NE(c.cut, nullptr) << c.name;
    EXPECT_EQ(c.cut->pixelWidth(), c.width) << c.name;
    EXPECT_EQ(c.cut->pixelHeight(), c.height) << c.name;
    EXPECT_EQ(c.cut->scale(), 2.0) << c.name;
    EXPECT_EQ(c.cut->pixelAt(0, 0), c.topLeft) << c.name;
  }
  // The rectangle starts beyond the 40 x 20 bitmap, so nothing overlaps. In the next case 10
  // points are all 20 rows.
  EXPECT_EQ(clip(*image, Rect::make(50, 50, 5, 5)), nullptr);
  EXPECT_EQ(clipFromBottom(*image, 10), nullptr) << "nothing is left";
  EXPECT_EQ(clipFromTop(*Image::missing("x"), 3), nullptr);
}

TEST(UIImageZNTest, ResizesIntoANewBitmapAtScaleOne) {
  const auto image = gradient(40, 20, 2);
  // Sizes are asked for in points, but the result has scale 1, so its points and pixels agree:
  // half of 20 x 10 points is 10 x 5 pixels, not half of the 40 x 20 bitmap. Fractions go to the
  // nearest pixel, 7.4 to 7 and 3.6 to 4.
  const struct {
    std::shared_ptr<Image> resized;
    int width, height;
  } cases[] = {{resizeTo(*image, {10, 6}), 10, 6},
               {scaleTo(*image, 0.5), 10, 5},
               {scaleTo(*image, 2), 40, 20},
               {resizeTo(*image, {7.4, 3.6}), 7, 4}};
  for (const auto& c : cases) {
    ASSERT_NE(c.resized, nullptr) << c.width << "x" << c.height;
    EXPECT_EQ(c.resized->pixelWidth(), c.width);
    EXPECT_EQ(c.resized->pixelHeight(), c.height);
    EXPECT_EQ(c.resized->scale(), 1.0);
    EXPECT_EQ(c.resized->pixelAt(0, 0).a, 255) << "the picture fills the new bitmap";
    EXPECT_EQ(c.resized->pixelAt(c.width - 1, c.height - 1).a, 255);
  }
  // The far corner keeps the far corner's colour (red and green high).
  const auto small = resizeTo(*image, {4, 2});
  ASSERT_NE(small, nullptr);
  // Each pixel of the 4 x 2 result stands for 10 x 10 source pixels. The last one covers red 30 to
  // 39 and green 10 to 19, the first one red 0 to 9, and the bounds leave some room for how the
  // colours are blended.
  EXPECT_GT(small->pixelAt(3, 1).r, 25);
  EXPECT_GT(small->pixelAt(3, 1).g, 10);
  EXPECT_LT(small->pixelAt(0, 0).r, 10);

  // One case for each kind of refusal: a zero side, a negative side, a side that rounds to zero
  // pixels, and a side too large for a bitmap.
  for (platform::ui::Size bad : {platform::ui::Size{0, 5}, platform::ui::Size{5, -1},
                                 platform::ui::Size{0.4, 5}, platform::ui::Size{1e9, 1}}) {
    EXPECT_EQ(resizeTo(*image, bad), nullptr) << bad.width << "x" << bad.height;
  }
  EXPECT_EQ(scaleTo(*image, 0), nullptr);
  EXPECT_EQ(resizeTo(*Image::missing("x"), {4, 4}), nullptr);
}

TEST(UIImageZNTest, CompressesOnlyWithinTheQualityRange) {
  const auto image = gradient(40, 20, 1);
  for (double quality : {0.0, 0.5, 1.0}) {
    const platform::Data jpeg = compressedToQuality(*image, quality);
    // A JPEG stream opens with the bytes FF D8. The size is asserted first so that the two reads
    // below stay in range.
    ASSERT_GE(jpeg.size(), 2u) << quality;
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
  }
  // NaN compares false with everything, so a range check that only asks whether the quality is
  // below 0 or above 1 would let it through.
  for (double quality : {-0.1, 1.01, std::nan("")}) {
    EXPECT_TRUE(compressedToQuality(*image, quality).empty()) << quality;
  }
}

TEST(UIImageZNTest, CompressionQualityAimsAtFiftyThousandBytes) {
  EXPECT_EQ(compressionQuality(*gradient(40, 20, 1)), 1.0) << "a small picture keeps quality 1";

  // Noise does not compress: its best JPEG is well above the target.
  std::mt19937 random(7);
  std::vector<uint32_t> noise(300 * 300);
  // The fixed seed gives the same noise on each run, and the high byte keeps each pixel opaque.
  for (uint32_t& pixel : noise) pixel = 0xFF000000u | (random() & 0xFFFFFFu);
  const auto noisy = Image::withPixels(300, 300, std::move(noise));
  ASSERT_NE(noisy, nullptr);
  const double length = static_cast<double>(noisy->jpegData(1.0).size());
  // The expected quality, 1 - 50000 / length, lies between 0 and 1 only above the target: a length
  // of 200000 would give 0.75.
  ASSERT_GT(length, 50000);
  EXPECT_DOUBLE_EQ(compressionQuality(*noisy), 1.0 - 50000 / length);
}

// Gives each test a key window on a freshly reset application, because resignScrollToTopView
// starts its walk at the key window.
class UIScrollViewZNTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ui::Application::shared().reset();
    window_->makeKeyAndVisible();
  }
  void TearDown() override {
    // The window is released first and the main run loop then gets a turn, so that work still
    // queued can finish before the application is reset.
    window_.reset();
    platform::RunLoop::main().runFor(1);
    platform::ui::Application::shared().reset();
  }

  std::shared_ptr<platform::ui::ScrollView> addScroll(platform::ui::View& parent) {
    auto scroll = std::make_shared<platform::ui::ScrollView>(Rect::make(0, 0, 100, 100));
    parent.addSubview(scroll);
    return scroll;
  }

  // Members are built in the order they are declared and destroyed in reverse, so the virtual
  // clock is in place before the window exists and outlasts it.
  platform::testing::ScopedVirtualClock clock_{1700000000.0};
  std::shared_ptr<platform::ui::Window> window_ =
      std::make_shared<platform::ui::Window>(Rect::make(0, 0, 320, 480));
};

TEST_F(UIScrollViewZNTest, OnlyTheChosenScrollViewScrollsToTop) {
  auto outer = addScroll(*window_);
  // The chain outer, plain, nested, deepest makes the walk pass through both a plain view and a
  // scroll view, and sibling makes it return to the window's next child.
  auto plain = std::make_shared<platform::ui::View>(Rect::make(0, 0, 50, 50));
  outer->addSubview(plain);
  auto nested = addScroll(*plain);
  auto deepest = addScroll(*nested);
  auto sibling = addScroll(*window_);
  auto elsewhere = std::make_shared<platform::ui::ScrollView>();  // in no window

  resignScrollToTopView(*nested);
  EXPECT_FALSE(outer->scrollsToTop());
  EXPECT_TRUE(nested->scrollsToTop());
  EXPECT_FALSE(deepest->scrollsToTop());
  EXPECT_FALSE(sibling->scrollsToTop());
  EXPECT_TRUE(elsewhere->scrollsToTop()) << "views outside the key window are left alone";

  // The walk clears nested but cannot reach elsewhere, whose flag is set by the separate last
  // step.
  resignScrollToTopView(*elsewhere);
  EXPECT_FALSE(nested->scrollsToTop());
  EXPECT_TRUE(elsewhere->scrollsToTop());
}

TEST_F(UIScrollViewZNTest, IndicatorsFollowTheirFlags) {
  auto scroll = addScroll(*window_);
  // Opposite values, tried both ways round, would expose two swapped flags.
  showScrollForHorizontal(*scroll, false, true);
  EXPECT_FALSE(scroll->showsHorizontalScrollIndicator());
  EXPECT_TRUE(scroll->showsVerticalScrollIndicator());
  showScrollForHorizontal(*scroll, true, false);
  EXPECT_TRUE(scroll->showsHorizontalScrollIndicator());
  EXPECT_FALSE(scroll->showsVerticalScrollIndicator());
}

TEST(UIPageControlZNTest, TakesTheCountBeforeTheCurrentPage) {
  platform::ui::PageControl pages;
  // With the order reversed, page 3 would be clamped to the count the control had before. The
  // second call shrinks the control to two pages, where 1 is the last valid index.
  assignWithNumberOfPages(pages, 5, 3);
  EXPECT_EQ(pages.numberOfPages(), 5);
  EXPECT_EQ(pages.currentPage(), 3);
  assignWithNumberOfPages(pages, 2, 1);
  EXPECT_EQ(pages.currentPage(), 1);
}

}  // namespace
}  // namespace tidora
