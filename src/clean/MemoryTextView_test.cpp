// The quick boost's result text: the figure with its unit and description, or the no-need line
// alone, whatever was shown before.
#include "src/clean/MemoryTextView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "src/clean/MainWidgetTestSupport.h"

namespace tidora {
namespace {

class MemoryTextViewTest : public testing::MainWidgetTest {};

// Each row gets a fresh view and applies its updates in order, so the last update must decide what
// is visible, whatever came before it.
TEST_F(MemoryTextViewTest, FigureOrNoNeedLine) {
  struct Case {
    const char* name;
    std::vector<int> updates;
    bool figure;
    // Text the number label must hold even while hidden: empty if no figure was ever set, or the
    // figure left over from an earlier update.
    const char* number;
  };
  const Case cases[] = {
      {"a figure", {312}, true, "312"},
      {"nothing freed", {0}, false, ""},
      {"a figure after the no-need line", {0, 4096}, true, "4096"},
      {"the no-need line after a figure", {25, 0}, false, "25"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryTextView view(platform::ui::Rect::make(150, 110, 120, 40));
    for (int megabytes : c.updates) view.updateView(megabytes);
    const double shown = c.figure ? 1 : 0;
    EXPECT_DOUBLE_EQ(view.numLabel()->alpha(), shown);
    EXPECT_DOUBLE_EQ(view.unitLabel()->alpha(), shown);
    EXPECT_DOUBLE_EQ(view.descLabel()->alpha(), shown);
    EXPECT_DOUBLE_EQ(view.noNeedLabel()->alpha(), 1 - shown);
    EXPECT_EQ(view.numLabel()->text(), c.number);
    EXPECT_FALSE(view.noNeedLabel()->text().empty());
  }
}

// Where the quick-boost screen leaves its result on the 320-point screen: the text view at
// (150, 110) and the wand at (50, 100), whose twinkling stars image lies at the wand's origin.
constexpr double kScreenWidth = 320;
constexpr double kTextX = 150, kTextY = 110;
constexpr double kWandX = 50, kWandY = 100;
constexpr double kScale = 2;
// Room kept between the text and the screen's edge.
constexpr double kMargin = 8;

// Bounds of painted pixels, both ends inclusive: a single pixel at (5, 7) gives 5, 7, 5, 7. The
// default, with maxX below minX, is the empty box.
struct PixelBox {
  int minX = 0, minY = 0, maxX = -1, maxY = -1;
  bool empty() const { return maxX < minX; }
};

// The pixels that `image` paints at all.
PixelBox paintedBox(const platform::ui::Image& image) {
  // The minimums start one past the last pixel and the maximums at -1, so the first painted pixel
  // replaces all four. If nothing is painted, minX stays at the width, above maxX, and the box
  // reads as empty.
  PixelBox box{image.pixelWidth(), image.pixelHeight(), -1, -1};
  for (int y = 0; y < image.pixelHeight(); ++y) {
    for (int x = 0; x < image.pixelWidth(); ++x) {
      // Even the faintest edge pixel of a letter counts as painted.
      if (image.pixelAt(x, y).a == 0) continue;
      box.minX = std::min(box.minX, x);
      box.maxX = std::max(box.maxX, x);
      box.minY = std::min(box.minY, y);
      box.maxY = std::max(box.maxY, y);
    }
  }
  return box;
}

struct ResultCase {
  const char* language;
  int megabytes;  // 0: the no-need line
};

void PrintTo(const ResultCase& c, std::ostream* out) {
  *out << c.language << " " << c.megabytes << " MB";
}

class QuickBoostResultTextTest : public MemoryTextViewTest,
                                 public ::testing::WithParamInterface<ResultCase> {
 protected:
  // The language is set on Bundle and outlives the fixture, so it is set again here to keep one
  // case's language from reaching the next test.
  void TearDown() override {
    platform::Bundle::setLanguage("");
    MemoryTextViewTest::TearDown();
  }
};

TEST_P(QuickBoostResultTextTest, StaysOnTheScreenAndClearOfTheStars) {
  const ResultCase& c = GetParam();
  // The view reads its strings while it is constructed, so the language has to be set before that.
  platform::Bundle::setLanguage(c.language);
  auto screen = std::make_shared<platform::ui::View>(platform::ui::Rect::make(0, 0, 320, 568));
  auto text = std::make_shared<MemoryTextView>(platform::ui::Rect::make(kTextX, kTextY, 120, 40));
  // Must come before the snapshot: the labels start at alpha 0 and would leave the picture empty.
  text->updateView(c.megabytes);
  screen->addSubview(text);
  const auto drawn = platform::ui::Renderer::snapshot(*screen, kScale);
  ASSERT_NE(drawn, nullptr);
  const PixelBox box = paintedBox(*drawn);
  ASSERT_FALSE(box.empty()) << "no text drawn";
  EXPECT_GE(box.minX, kMargin * kScale) << "the text starts at the left edge";
  // maxX is inclusive, so the right edge is maxX + 1. On this screen the limit is (320 - 8) * 2 =
  // 624 pixels.
  EXPECT_LE(box.maxX + 1, (kScreenWidth - kMargin) * kScale)
      << "the text runs to the right edge: it ends at " << (box.maxX + 1) / kScale;

  // No star that a person would see over the text.
  const auto stars = platform::ui::Image::named("broomStayStar.png");
  ASSERT_NE(stars, nullptr);
  // Pixels per point of the stars image, which need not equal the snapshot's scale.
  const double starScale = stars->pixelWidth() / stars->size().width;
  int covered = 0;
  for (int y = 0; y < stars->pixelHeight(); ++y) {
    for (int x = 0; x < stars->pixelWidth(); ++x) {
      // Pixels this faint are left out, whereas paintedBox counts anything above 0.
      if (stars->pixelAt(x, y).a < 24) continue;
      // From the image's pixels to points on the screen to snapshot pixels: with a star scale of
      // 2, column 40 lies 20 points into the wand, at 50 + 20 = 70 points, which is pixel 140.
      const double sx = (kWandX + x / starScale) * kScale;
      const double sy = (kWandY + y / starScale) * kScale;
      // Compared with the text's bounding box, not with its letters, so a star in a gap between
      // letters counts as well.
      if (sx >= box.minX && sx <= box.maxX + 1 && sy >= box.minY && sy <= box.maxY + 1) ++covered;
    }
  }
  EXPECT_EQ(covered, 0) << "star pixels over the text";
}

INSTANTIATE_TEST_SUITE_P(Languages, QuickBoostResultTextTest,
                         ::testing::Values(ResultCase{"en", 0}, ResultCase{"ja", 0},
                                           ResultCase{"zh-Hans", 0}, ResultCase{"zh-Hant", 0},
                                           ResultCase{"en", 312}, ResultCase{"en", 4096}),
                         [](const auto& info) {
                           std::string name = std::string(info.param.language) + "_" +
                                              std::to_string(info.param.megabytes);
                           // Test names may hold only letters, digits and underscores, so
                           // "zh-Hans" with 0 becomes "zh_Hans_0".
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace tidora
