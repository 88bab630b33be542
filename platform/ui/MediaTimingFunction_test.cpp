/*
 * Checks the timing curves from three sides: the named curves against known values, inputs and
 * control points outside their range, and output that never falls as time advances. The tests
 * share no state, since each curve is a value made on the spot and then evaluated.
 */
#include "platform/ui/MediaTimingFunction.h"

#include <gtest/gtest.h>

#include <cmath>

namespace platform::ui {
namespace {

TEST(MediaTimingFunctionTest, NamedCurvesAtKnownPoints) {
  struct Case {
    const char* name;
    double at25, at50, at75;
  };
  // The published values of the standard cubic curves.
  const Case cases[] = {
      {kMediaTimingFunctionLinear, 0.25, 0.5, 0.75},
      {kMediaTimingFunctionEaseIn, 0.093465, 0.315357, 0.621862},
      {kMediaTimingFunctionEaseOut, 0.378138, 0.684643, 0.906535},
      {kMediaTimingFunctionEaseInEaseOut, 0.129162, 0.5, 0.870838},
      {kMediaTimingFunctionDefault, 0.408511, 0.802403, 0.960459},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto f = MediaTimingFunction::named(c.name);
    ASSERT_TRUE(f.has_value());
    EXPECT_NEAR(f->evaluate(0.25), c.at25, 1e-5);
    EXPECT_NEAR(f->evaluate(0.5), c.at50, 1e-5);
    EXPECT_NEAR(f->evaluate(0.75), c.at75, 1e-5);
    // The ends are compared exactly, not within a tolerance: a curve has to start at 0 and finish
    // at 1.
    EXPECT_EQ(f->evaluate(0), 0);
    EXPECT_EQ(f->evaluate(1), 1);
  }
  EXPECT_FALSE(MediaTimingFunction::named("bounce").has_value());
}

TEST(MediaTimingFunctionTest, OutOfRangeInputsAndControlPoints) {
  const auto ease = MediaTimingFunction::easeInEaseOut();
  EXPECT_EQ(ease.evaluate(-3), 0);
  EXPECT_EQ(ease.evaluate(7), 1);
  EXPECT_EQ(ease.evaluate(NAN), 0);

  // x control values are kept inside 0..1 so that time only moves forwards; y may overshoot.
  const auto overshoot = MediaTimingFunction::controlPoints(-1, 0, 2, 1.5);
  EXPECT_EQ(overshoot.controlPoint(1).x, 0);
  EXPECT_EQ(overshoot.controlPoint(2).x, 1);
  EXPECT_EQ(overshoot.controlPoint(2).y, 1.5);
  // This is the running maximum, not the final value. A NaN would slip through std::max unnoticed,
  // because comparing with it is false, so finiteness is checked separately.
  double last = 0;
  for (int i = 1; i <= 100; ++i) {
    const double y = overshoot.evaluate(i / 100.0);
    EXPECT_TRUE(std::isfinite(y));
    last = std::max(last, y);
  }
  EXPECT_GT(last, 1.0);

  EXPECT_EQ(MediaTimingFunction::controlPoints(NAN, 0, 1, 1), MediaTimingFunction::linear());
  EXPECT_EQ(MediaTimingFunction(), MediaTimingFunction::linear());
}

TEST(MediaTimingFunctionTest, NeverRunsBackwards) {
  // The last curve is the tightest case: its y is 4t³ - 6t² + 3t, whose slope 3(2t - 1)² touches
  // zero at t = 0.5. The 1e-9 allowance below leaves room for rounding there.
  for (const auto& f : {MediaTimingFunction::easeIn(), MediaTimingFunction::easeOut(),
                        MediaTimingFunction::controlPoints(0.9, 0.1, 0.1, 0.9),
                        MediaTimingFunction::controlPoints(0, 1, 1, 0)}) {
    double previous = 0;
    for (int i = 0; i <= 1000; ++i) {
      const double y = f.evaluate(i / 1000.0);
      EXPECT_GE(y, previous - 1e-9) << "at " << i;
      previous = y;
    }
  }
}

}  // namespace
}  // namespace platform::ui
