/*
 * Feeds byte counts to a FreeSpaceView and compares the whole figure, read back by figureOf as one
 * line of picture names and x positions. Further tests check the caption in four languages and the
 * texts DigitHelper makes for sizes and counts.
 */
#include "src/clean/FreeSpaceView.h"

#include <gtest/gtest.h>

#include "platform/foundation/Bundle.h"
#include "src/clean/DigitHelper.h"
#include "src/clean/FigureTestSupport.h"

namespace tidora {
namespace {

using platform::ui::Rect;
using testing::figureOf;

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kGiB = uint64_t{1} << 30;

class FreeSpaceViewTest : public testing::MainWidgetTest {};

TEST_F(FreeSpaceViewTest, EachAmountPicksTheLayoutOfItsDigits) {
  const struct {
    uint64_t bytes;
    // The subviews in the order they were added: unit, caption, digits from the last to the first,
    // then the point if there is one. So 42 MB ends in "2@84 4@29", and an empty text means no
    // subviews at all.
    const char* figure;
  } cases[] = {
      {0, "mb@156 label@181 0@64"},
      {7 * kMiB + kMiB - 1, "mb@156 label@181 7@64"},
      {42 * kMiB, "mb@176 label@202 2@84 4@29"},
      {999 * kMiB, "mb@205 label@231 9@113 9@58 9@3"},
      // From 1000 MiB on the figure is GB with one decimal.
      {1000 * kMiB, "gb@192 label@217 0@100 1@25 dot@132"},
      {static_cast<uint64_t>(5.2 * kGiB), "gb@192 label@217 2@100 5@25 dot@132"},
      {static_cast<uint64_t>(12.34 * kGiB), "gb@223 label@248 3@131 2@56 1@0 dot@163"},
      {static_cast<uint64_t>(512.3 * kGiB), "gb@237.5 label@263 3@145.5 2@84 1@31.5 5@-21 dot@185"},
      {static_cast<uint64_t>(999.9 * kGiB), "gb@237.5 label@263 9@145.5 9@84 9@31.5 9@-21 dot@185"},
      // 1000 GB and more would print six characters: the same layouts in TB.
      {static_cast<uint64_t>(999.97 * kGiB), "tb@192 label@217 0@100 1@25 dot@132"},
      {1536 * kGiB, "tb@192 label@217 5@100 1@25 dot@132"},
      {uint64_t{20} << 40, "tb@223 label@248 0@131 0@56 2@0 dot@163"},
      {uint64_t{999} << 40, "tb@237.5 label@263 0@145.5 9@84 9@31.5 9@-21 dot@185"},
      // No layout holds a thousand TB: the figure stays empty.
      {uint64_t{1000} << 40, ""},
  };
  // One view serves all the cases, so a picture left over from the case before would show up in
  // the next comparison.
  auto view = FreeSpaceView::create(Rect::make(0, 64, 320, 141));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    view->updateDisplayingValue(c.bytes);
    EXPECT_EQ(figureOf(*view), c.figure);
  }
}

TEST_F(FreeSpaceViewTest, TheCaptionIsTheLocalizedFreeWordFittedToItsPlace) {
  for (const char* language : {"en", "zh-Hans", "zh-Hant", "ja"}) {
    SCOPED_TRACE(language);
    platform::Bundle::setLanguage(language);
    auto view = FreeSpaceView::create(Rect::make(0, 64, 320, 141));
    view->updateDisplayingValue(999 * kMiB);
    // The caption is the second subview because layoutFigure adds the unit picture first.
    auto label = std::dynamic_pointer_cast<platform::ui::Label>(view->subviews()[1]);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), platform::Bundle::main().localizedString("storageClean_canUse"));
    EXPECT_NE(label->text(), "storageClean_canUse");
    // This is the free caption's place for three MB digits; the label itself was created with an
    // empty frame and moved by layoutFigure.
    EXPECT_EQ(label->frame(), Rect::make(231, 70, 80, 23));
    EXPECT_TRUE(label->adjustsFontSizeToFitWidth());
    EXPECT_EQ(label->font().pointSize(), 21);
  }
  platform::Bundle::setLanguage("");
}

TEST_F(FreeSpaceViewTest, DigitHelperTextsAreTheSharedSizeAndCountTexts) {
  EXPECT_EQ(DigitHelper::getTextWithMB(1023), "1023M");
  EXPECT_EQ(DigitHelper::getTextWithMB(1024), "1.0G");
  // 1048576 MB is 1024 * 1024, exactly one TB.
  EXPECT_EQ(DigitHelper::getTextWithMB(1048576), "1.00T");
  EXPECT_EQ(DigitHelper::getSongsCount(4), "2");
  EXPECT_EQ(DigitHelper::getSongsCount(2998), "999+");
  EXPECT_EQ(DigitHelper::getPicsCount(3), "2");
  EXPECT_EQ(DigitHelper::getPicsCount(1500), "999+");
}

}  // namespace
}  // namespace tidora
