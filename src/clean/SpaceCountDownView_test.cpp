#include "src/clean/SpaceCountDownView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/clean/FigureTestSupport.h"

namespace tidora {
namespace {

using platform::ui::Rect;
using testing::figureOf;

constexpr uint64_t kMiB = uint64_t{1} << 20;

class SpaceCountDownViewTest : public testing::MainWidgetTest {
 protected:
  // The figures shown, each once, and when each first showed, read every 10 ms until `until`.
  void watch(double until) {
    while (elapsed() < until) {
      runTo(elapsed() + 0.01);
      const std::string figure = figureOf(*view_);
      if (shown_.empty() || shown_.back() != figure) {
        shown_.push_back(figure);
        times_.push_back(elapsed());
      }
    }
  }

  std::function<void(bool)> counting() {
    return [this](bool finished) {
      EXPECT_TRUE(finished);
      ++completions_;
      completedAt_ = elapsed();
    };
  }

  std::shared_ptr<SpaceCountDownView> view_ =
      SpaceCountDownView::create(Rect::make(0, 64, 320, 141));
  std::vector<std::string> shown_;
  std::vector<double> times_;
  int completions_ = 0;
  double completedAt_ = 0;
};

TEST_F(SpaceCountDownViewTest, TheFirstFigureIsMBBelowAThousandAndGBFromThere) {
  const struct {
    uint64_t bytes;
    const char* figure;
  } cases[] = {
      {kMiB + 1, "mb@176 label@202 1@84 1@29"},  // 1 to 10 MiB show 10 more
      {20 * kMiB, "mb@176 label@202 0@84 2@29"},
      {999 * kMiB, "mb@205 label@231 9@113 9@58 9@3"},
      {1000 * kMiB, "gb@192 label@217 0@100 1@25 dot@132"},
      {uint64_t{5} << 40, "tb@192 label@217 0@100 5@25 dot@132"},
  };
  for (const auto& c : cases) {
    view_->updateInitialDisplay(c.bytes);
    EXPECT_EQ(figureOf(*view_), c.figure) << c.bytes;
  }
}

TEST_F(SpaceCountDownViewTest, MBCountsDownAfterASecondAndCompletesHalfASecondAfterZero) {
  view_->countDownMBFrom(11, counting());
  EXPECT_FLOAT_EQ(view_->speed(), 3.0f / 11);
  watch(6);
  // Nothing until the wait is over, then 11 at once and one MB a tick.
  ASSERT_EQ(shown_.size(), 13u);
  EXPECT_EQ(shown_[0], "");
  EXPECT_NEAR(times_[1], 1.0, 0.011);
  EXPECT_EQ(shown_[1], "mb@176 label@202 1@84 1@29");
  EXPECT_EQ(shown_[2], "mb@176 label@202 0@84 1@29");
  EXPECT_EQ(shown_[3], "mb@156 label@181 9@64");
  EXPECT_NEAR(times_[3] - times_[2], 3.0 / 11, 0.011);
  EXPECT_EQ(shown_[12], "mb@156 label@181 0@64");
  EXPECT_EQ(completions_, 1);
  EXPECT_NEAR(completedAt_ - times_[12], 0.5, 0.011);
  EXPECT_TRUE(view_->isFinished());
}

TEST_F(SpaceCountDownViewTest, GBCountsDownInTenthsToASingleZero) {
  view_->countDownGBFrom(1000.0f / 1024, counting());
  watch(6);
  std::vector<std::string> expected = {""};
  for (const char* tenth : {"1@25 0@100", "0@25 9@100", "0@25 8@100", "0@25 7@100", "0@25 6@100",
                            "0@25 5@100", "0@25 4@100", "0@25 3@100", "0@25 2@100",
                            "0@25 1@100"}) {
    const std::string digits(tenth);
    // "gb@192 label@217 <tenth digit>@100 <unit digit>@25 dot@132"
    expected.push_back("gb@192 label@217 " + digits.substr(5) + " " + digits.substr(0, 4) +
                       " dot@132");
  }
  expected.push_back("gb@156 label@181 0@64");
  EXPECT_EQ(shown_, expected);
  EXPECT_EQ(completions_, 1);
}

TEST_F(SpaceCountDownViewTest, StopHoldsTheCountAndResumeGoesOnAtOnce) {
  view_->countDownMBFrom(300, counting());
  runTo(2);
  view_->stop();
  const int held = view_->countingMB();
  const std::string figure = figureOf(*view_);
  runTo(10);
  EXPECT_EQ(figureOf(*view_), figure);
  view_->resume();
  // No second wait: the next value follows one tick later.
  runTo(10 + view_->speed() + 0.001);
  EXPECT_EQ(view_->countingMB(), held - 1);
  runTo(20);
  EXPECT_EQ(completions_, 1);
}

TEST_F(SpaceCountDownViewTest, StoppedDuringTheFirstWaitItStaysStill) {
  view_->countDownMBFrom(50, counting());
  runTo(0.5);
  view_->stop();
  runTo(10);
  EXPECT_EQ(figureOf(*view_), "");
  EXPECT_EQ(completions_, 0);
}

// Leaving the app and coming back in the half second between the zero and the completion used
// to start the count again below zero: the MB figure went to -1 and completed a second time, the
// GB one counted on for ever.
TEST_F(SpaceCountDownViewTest, ResumedAfterItsEndItStaysAtZeroAndCompletesOnce) {
  const struct {
    const char* name;
    bool mb;
    const char* zero;
  } cases[] = {
      {"MB", true, "mb@156 label@181 0@64"},
      {"GB", false, "gb@156 label@181 0@64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view_ = SpaceCountDownView::create(Rect::make(0, 64, 320, 141));
    completions_ = 0;
    if (c.mb) {
      view_->countDownMBFrom(12, counting());
    } else {
      view_->countDownGBFrom(1.2f, counting());
    }
    const double start = elapsed();
    runTo(start + 4.2);  // zero has shown; the completion is due within the half second
    ASSERT_EQ(figureOf(*view_), c.zero);
    ASSERT_EQ(completions_, 0);
    view_->stop();
    view_->resume();
    runTo(start + 20);
    EXPECT_EQ(figureOf(*view_), c.zero);
    EXPECT_EQ(completions_, 1);
    EXPECT_EQ(view_->timer(), nullptr);
  }
}

TEST_F(SpaceCountDownViewTest, AViewLetGoTellsNobody) {
  view_->countDownMBFrom(5, counting());
  runTo(2);
  view_.reset();
  runTo(10);
  EXPECT_EQ(completions_, 0);
}

}  // namespace
}  // namespace tidora
