/*
 * Checks the memory figure's layout, its resizing and its counting against widths measured with
 * the same text metrics that the view uses, so no width depends on a particular font file. Counts
 * are driven by running the main run loop for set times, chosen to fall between two steps of the
 * count. The parameterised part sets numbers without animation and looks at the width left after
 * the last one.
 */
#include "src/clean/MemoryView.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TextMetrics.h"
#include "src/clean/CleanTestSupport.h"

namespace tidora {
namespace {

using platform::ui::Rect;

double widthOf(const std::string& text, const platform::ui::Font& font) {
  return platform::ui::sizeWithFont(text, font).width;
}

class MemoryViewTest : public testing::CleanTest {
 protected:
  void SetUp() override {
    CleanTest::SetUp();
    platform::Bundle::setLanguage("en");
  }
  void TearDown() override {
    platform::Bundle::setLanguage("");
    CleanTest::TearDown();
  }

  std::shared_ptr<MemoryView> view_ = std::make_shared<MemoryView>(Rect::make(85, 175, 145, 30));
  TextScrollingLabel& label() { return *view_->labelMemory(); }
};

TEST_F(MemoryViewTest, CaptionAndFigureAreCentredTogether) {
  // A height of 30 was asked for; the view keeps its own 25.
  EXPECT_EQ(view_->frame(), Rect::make(85, 175, 145, 25));
  const platform::ui::Label& caption = *view_->captionLabel();
  EXPECT_EQ(caption.text(), "Free memory");
  EXPECT_EQ(label().text(), "0MB");
  EXPECT_EQ(label().afterText(), std::optional<std::string>("MB"));

  const platform::ui::Font& font = caption.font();
  EXPECT_EQ(font.pointSize(), 16);
  // The sample figure "234MB" must match the one the constructor measures with, or the expected
  // origin is off.
  const double together = widthOf("Free memory234MB", font);
  EXPECT_DOUBLE_EQ(caption.frame().origin.x, (145 - together) / 2);
  EXPECT_DOUBLE_EQ(caption.frame().size.width, widthOf("Free memory", font));
  EXPECT_DOUBLE_EQ(label().frame().origin.x, caption.frame().maxX() + 5);
  EXPECT_DOUBLE_EQ(label().frame().size.width, 126);
  EXPECT_EQ(label().frame().size.height, 30);
}

TEST_F(MemoryViewTest, CaptionFollowsTheLanguage) {
  for (const auto& [language, caption] : std::vector<std::pair<std::string, std::string>>{
           {"zh-Hans", "可用内存"}, {"zh-Hant", "可用記憶體"}, {"ja", "空きメモリ"}}) {
    // The caption is read when a view is built, so the language is set first and each language
    // gets a new view.
    platform::Bundle::setLanguage(language);
    MemoryView view(Rect::make(0, 0, 145, 25));
    EXPECT_EQ(view.captionLabel()->text(), caption) << language;
  }
}

struct DigitsCase {
  std::string name;
  std::vector<int> numbers;  // shown one after another without counting
  // Not always the last number: after 9, 10, 99 the label is still sized for "10MB", since 99 has
  // as many digits as 10.
  std::string sizedFor;      // the text the label was last sized for; empty: never resized
  int numberSize;
};

void PrintTo(const DigitsCase& c, std::ostream* os) {
  *os << c.name;
}

class MemoryViewDigitsTest : public MemoryViewTest,
                             public ::testing::WithParamInterface<DigitsCase> {};

TEST_P(MemoryViewDigitsTest, LabelIsResizedWhenTheDigitCountChanges) {
  const DigitsCase& c = GetParam();
  const Rect before = label().frame();
  for (int number : c.numbers) view_->setNumber(number, false, label().font());

  EXPECT_EQ(label().text(), std::to_string(c.numbers.back()) + "MB");
  EXPECT_EQ(view_->numberSize(), c.numberSize);
  // updateFrame adds the unit's width to a text that already contains it, hence the second "MB".
  // The initial 126 stays if no resize took place.
  const double width = c.sizedFor.empty()
                           ? 126
                           : widthOf(c.sizedFor, label().font()) + widthOf("MB", label().font());
  EXPECT_DOUBLE_EQ(label().frame().size.width, width);
  EXPECT_EQ(label().frame().origin, before.origin);
  EXPECT_EQ(label().frame().size.height, before.size.height);
}

// The view starts with a stored size of 1, so 9 alone causes no resize. For 100 and then 5 the
// size goes from 1 to 3 and back to 1, resizing twice, and for -5 the minus sign makes it 2.
INSTANTIATE_TEST_SUITE_P(
    Numbers, MemoryViewDigitsTest,
    ::testing::Values(DigitsCase{"OneDigitKeepsTheFirstWidth", {9}, "", 1},
                      DigitsCase{"NineToTenWidens", {9, 10}, "10MB", 2},
                      DigitsCase{"TenToNinetyNineStays", {9, 10, 99}, "10MB", 2},
                      DigitsCase{"ThreeDigitsWidenAgain", {9, 10, 100}, "100MB", 3},
                      DigitsCase{"BackToOneDigitNarrows", {100, 5}, "5MB", 1},
                      DigitsCase{"MinusSignCounts", {-5}, "-5MB", 2}),
    [](const auto& info) { return info.param.name; });

TEST_F(MemoryViewTest, CountingUpShowsStepsAndSizesForTheTextAtTheCall) {
  view_->setNumber(120, true, label().font());
  // The count has not shown anything yet: the label is sized for the text it had.
  EXPECT_DOUBLE_EQ(label().frame().size.width,
                   widthOf("0MB", label().font()) + widthOf("MB", label().font()));

  // The expected figures fit a count of one second in steps of 0.1: at 0.55 five steps have
  // passed, 120 * 0.5 = 60. Stopping halfway between two steps keeps the check off the moment of a
  // change.
  platform::RunLoop::main().runFor(0.55);
  EXPECT_EQ(label().text(), "60MB");
  platform::RunLoop::main().runFor(0.5);
  EXPECT_EQ(label().text(), "120MB");

  // Counting down starts from the figure shown, not from 0.
  view_->setNumber(20, true, label().font());
  // Before the first step the old figure still stands. Half a second later five steps of 10 have
  // gone from 120, which leaves 70.
  platform::RunLoop::main().runFor(0.05);
  EXPECT_EQ(label().text(), "120MB");
  platform::RunLoop::main().runFor(0.5);
  EXPECT_EQ(label().text(), "70MB");
}

TEST_F(MemoryViewTest, ACountThatGainsDigitsFitsItsTarget) {
  // A machine's free memory runs to four or five digits of MB.
  for (int target : {3000, 15000}) {
    // Back to one digit without counting, so the label is narrow again before each climb and the
    // second target does not profit from the first one's width.
    view_->setNumber(0, false, label().font());
    view_->setNumber(target, true, label().font());
    platform::RunLoop::main().runFor(1.5);
    EXPECT_EQ(label().text(), std::to_string(target) + "MB");
    EXPECT_GE(label().frame().size.width, widthOf(label().text(), label().font())) << target;
  }
}

TEST_F(MemoryViewTest, CancelKeepsTheLastNumberShown) {
  view_->setNumber(100, true, label().font());
  // Three steps of 10 have passed by now. After the cancel, a further second must not move the
  // figure.
  platform::RunLoop::main().runFor(0.35);
  EXPECT_EQ(label().text(), "30MB");
  view_->cancelAnimationing();
  platform::RunLoop::main().runFor(1);
  EXPECT_EQ(label().text(), "30MB");
}

TEST_F(MemoryViewTest, RendersCaptionAndFigure) {
  view_->setNumber(345, false, label().font());
  auto image = platform::ui::Renderer::snapshot(*view_, 2, true);
  ASSERT_NE(image, nullptr);
  // Light text on black: both the caption's half and the figure's half have lit pixels.
  auto litColumns = [&](int from, int to) {
    // Counts columns, not pixels: the break leaves a column at its first lit pixel.
    int lit = 0;
    for (int x = from; x < to; ++x) {
      for (int y = 0; y < image->pixelHeight(); ++y) {
        if (image->pixelAt(x, y).r > 100) {
          ++lit;
          break;
        }
      }
    }
    return lit;
  };
  // The label's left edge in points times the snapshot's scale of 2 gives the pixel column that
  // parts caption and figure.
  const int split = static_cast<int>(label().frame().origin.x * 2);
  EXPECT_GT(litColumns(0, split), 0);
  EXPECT_GT(litColumns(split, image->pixelWidth()), 0);
}

}  // namespace
}  // namespace tidora
