/*
 * Checks the percentage figure by letting the fixture's time pass with runTo and reading back the
 * digit pictures on show. One test sets values directly; the others start a run and compare the
 * figure, the timer and the number of completions. A figure reads as picture names, each with its
 * position after the @, the units digit before the tens.
 */
#include "src/clean/ScanningPercentageView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/clean/FigureTestSupport.h"

namespace tidora {
namespace {

using platform::ui::Rect;
using testing::figureOf;

class ScanningPercentageViewTest : public testing::MainWidgetTest {
 protected:
  std::shared_ptr<ScanningPercentageView> view_ =
      ScanningPercentageView::create(Rect::make(0, 64, 320, 141));
};

TEST_F(ScanningPercentageViewTest, EveryValueHasItsLayoutAndOthersLeaveTheFigureEmpty) {
  const struct {
    int percent;
    const char* figure;
  } cases[] = {
      {0, "percentSign@156 0@64"},
      {9, "percentSign@156 9@64"},
      {10, "percentSign@176 0@84 1@29"},
      {57, "percentSign@176 7@84 5@29"},
      {99, "percentSign@176 9@84 9@29"},
      {100, "percentSign@205 0@113 0@58 1@3"},
      {101, ""},
      {-1, ""},
  };
  for (const auto& c : cases) {
    view_->displayPercent(c.percent);
    EXPECT_EQ(figureOf(*view_), c.figure) << c.percent;
  }
}

TEST_F(ScanningPercentageViewTest, ARunShowsEveryValueOnceAndCompletesOnceAfterTheLast) {
  // Which value each tick showed, read at every tenth of a second.
  std::vector<std::string> shown;
  int completions = 0;
  double completedAt = 0;
  view_->runTo(100, 10, [&](bool finished) {
    EXPECT_TRUE(finished);
    ++completions;
    completedAt = elapsed();
  });
  EXPECT_EQ(view_->timer()->timeInterval(), 0.1);
  while (elapsed() < 12) {
    // The clock advances by one tick's length, so each value is caught, and the comparison with
    // the last entry keeps a value seen twice from counting twice.
    runTo(elapsed() + 0.1);
    const std::string figure = figureOf(*view_);
    if (!figure.empty() && (shown.empty() || shown.back() != figure)) shown.push_back(figure);
  }
  // 0 to 100 inclusive makes 101 values.
  EXPECT_EQ(shown.size(), 101u);
  EXPECT_EQ(shown.front(), "percentSign@156 0@64");
  EXPECT_EQ(shown.back(), "percentSign@205 0@113 0@58 1@3");
  EXPECT_EQ(completions, 1);
  // 0 takes the first tick, so 100 shows at tick 101, and 101 ticks of 0.1 s make 10.1 s.
  EXPECT_NEAR(completedAt, 10.1, 0.05);
  EXPECT_TRUE(view_->isComplete());
  EXPECT_EQ(view_->timer(), nullptr);

  // Resumed after its end it shows its target again and tells nobody.
  view_->resume();
  runTo(14);
  EXPECT_EQ(completions, 1);
}

TEST_F(ScanningPercentageViewTest, StopHoldsTheValueAndResumeGoesOnFromIt) {
  int completions = 0;
  view_->runTo(100, 17, [&](bool) { ++completions; });
  runTo(5.15);  // ticks at 0.17 s: 30 of them, the last showing 29
  view_->stop();
  EXPECT_EQ(view_->timer(), nullptr);
  const std::string held = figureOf(*view_);
  EXPECT_EQ(held, "percentSign@176 9@84 2@29");
  EXPECT_EQ(view_->shownPercent(), 29) << "what the figure shows, not the next value";
  runTo(100);
  EXPECT_EQ(figureOf(*view_), held);
  EXPECT_EQ(completions, 0);

  view_->resume();
  runTo(100.18);
  EXPECT_EQ(figureOf(*view_), "percentSign@176 0@84 3@29");
  // The values 30 to 100 are still to show: 71 ticks of 0.17 s, so the last falls 12.07 s after
  // the resume.
  runTo(100 + 71 * 0.17 + 0.05);
  EXPECT_EQ(completions, 1);
}

}  // namespace
}  // namespace tidora
