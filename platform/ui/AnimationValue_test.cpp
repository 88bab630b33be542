/*
 * Checks the arithmetic on animatable values: splitting a transform into parts and rebuilding it,
 * interpolating, adding up repetitions, adding and subtracting. The value functions return an
 * optional AnimationValue, which the tests compare directly or unwrap through transformOf.
 * Transforms are compared by expectNear, since sines and cosines leave rounding errors; the other
 * kinds are compared exactly.
 */
#include "platform/ui/AnimationValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace platform::ui {
namespace {

constexpr double kPi = std::numbers::pi;

void expectNear(const AffineTransform& got, const AffineTransform& want, double tolerance = 1e-9) {
  EXPECT_NEAR(got.a, want.a, tolerance);
  EXPECT_NEAR(got.b, want.b, tolerance);
  EXPECT_NEAR(got.c, want.c, tolerance);
  EXPECT_NEAR(got.d, want.d, tolerance);
  EXPECT_NEAR(got.tx, want.tx, tolerance);
  EXPECT_NEAR(got.ty, want.ty, tolerance);
}

// An empty value or one of another kind records a failure and yields the default transform, so the
// test goes on without dereferencing anything absent.
AffineTransform transformOf(const std::optional<AnimationValue>& value) {
  EXPECT_TRUE(value.has_value());
  const auto* t = value ? std::get_if<AffineTransform>(&*value) : nullptr;
  EXPECT_NE(t, nullptr);
  return t ? *t : AffineTransform{};
}

TEST(TransformPartsTest, DecomposeThenComposeGivesTheTransformBack) {
  struct Case {
    const char* name;
    AffineTransform transform;
  };
  // The mirrors have a negative determinant and the flat one a determinant of 0, so angle and
  // scale alone are hard to recover. The shear cannot be rebuilt from a turn and a scale at all.
  const Case cases[] = {
      {"identity", AffineTransform{}},
      {"turn", AffineTransform::rotation(1)},
      {"turn past a half", AffineTransform::rotation(3)},
      {"scale", AffineTransform::scale(2, 3)},
      {"mirror", AffineTransform::scale(-1, 1)},
      {"mirror vertically", AffineTransform::scale(1, -2)},
      {"flat", AffineTransform::scale(0, 2)},
      {"all", AffineTransform::translation(5, -7).rotated(0.7).scaled(1.5, 0.5)},
      {"shear", AffineTransform{1, 0, 0.5, 1, 3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectNear(TransformParts::decompose(c.transform).compose(), c.transform);
  }
  // The round trip alone would accept parts that merely multiply back; this pins the angle to
  // rotation and the factor to the scales.
  const auto parts =
      TransformParts::decompose(AffineTransform::rotation(1).concat(AffineTransform::scale(2, 2)));
  EXPECT_NEAR(parts.rotation, 1, 1e-12);
  EXPECT_NEAR(parts.scaleX, 2, 1e-12);
  EXPECT_NEAR(parts.scaleY, 2, 1e-12);
}

TEST(InterpolateTest, TransformsTurnRatherThanShrink) {
  // Half-way through a quarter turn the view has turned an eighth, at full size.
  const auto half =
      transformOf(interpolate(AffineTransform{}, AffineTransform::rotation(kPi / 2), 0.5));
  // Blending the matrix entries would give a = b = 0.5, a view shrunk to about 0.71 of its size; a
  // true eighth turn has a = b = 0.71.
  expectNear(half, AffineTransform::rotation(kPi / 4));

  // From three eighths of a turn on by a quarter: the short way across the half turn.
  const auto across = transformOf(interpolate(AffineTransform::rotation(3 * kPi / 4),
                                              AffineTransform::rotation(5 * kPi / 4), 0.5));
  // As a matrix, 5/4 pi equals -3/4 pi. Averaging 3/4 and -3/4 would give 0, the long way round.
  expectNear(across, AffineTransform::rotation(kPi));

  const auto grow = transformOf(interpolate(AffineTransform::scale(1, 1),
                                            AffineTransform::scale(3, 5).translated(10, 0), 0.5));
  // The translation of 10 is scaled by 3, so the target tx is 30 and half of it is 15. The scales
  // become (1 + 3) / 2 = 2 and (1 + 5) / 2 = 3.
  expectNear(grow, AffineTransform{2, 0, 0, 3, 15, 0});
}

TEST(InterpolateTest, ComponentsInAStraightLine) {
  EXPECT_EQ(interpolate(2.0, 4.0, 0.25), AnimationValue{2.5});
  EXPECT_EQ(interpolate(Point{0, 10}, Point{10, 20}, 0.5), (AnimationValue{Point{5, 15}}));
  EXPECT_EQ(interpolate(Size{0, 10}, Size{10, 20}, 1), (AnimationValue{Size{10, 20}}));
  EXPECT_EQ(interpolate(Rect::make(0, 0, 10, 10), Rect::make(10, 20, 30, 40), 0.5),
            AnimationValue{Rect::make(5, 10, 20, 25)});
  EXPECT_EQ(interpolate(Color(0, 0, 0, 0), Color(1, 0.5, 0, 1), 0.5),
            AnimationValue{Color(0.5, 0.25, 0, 0.5)});
  // An overshooting curve may go past the end; colours stay in range.
  EXPECT_EQ(interpolate(0.0, 1.0, 1.2), AnimationValue{1.2});
  EXPECT_EQ(interpolate(Color(0, 0, 0, 0), Color(1, 1, 1, 1), 1.5), AnimationValue{Color::white()});
}

TEST(InterpolateTest, DifferentKindsGiveNothing) {
  EXPECT_FALSE(interpolate(1.0, Point{1, 1}, 0.5).has_value());
  EXPECT_FALSE(addValues(Size{1, 1}, Point{1, 1}).has_value());
  EXPECT_FALSE(subtractValues(Color::redColor(), 1.0).has_value());
  EXPECT_FALSE(accumulate(1.0, 0.0, Point{}, 2).has_value());
}

TEST(AccumulateTest, WholeRepetitionsAddUp) {
  // Three repetitions of 2 on top of 0.5 give 0.5 + 3 * 2 = 6.5; with a count of 0 the value stays
  // as it is.
  EXPECT_EQ(accumulate(0.5, 0.0, 2.0, 3), AnimationValue{6.5});
  EXPECT_EQ(accumulate(Point{1, 1}, Point{0, 0}, Point{10, 0}, 2), (AnimationValue{Point{21, 1}}));
  EXPECT_EQ(accumulate(0.5, 0.0, 2.0, 0), AnimationValue{0.5});
  // A million quarter turns are a whole number of turns.
  const auto turned = transformOf(accumulate(AffineTransform::rotation(0.25), AffineTransform{},
                                             AffineTransform::rotation(kPi / 2), 1e6));
  // The summed angle is about 1.57 million radians, where neighbouring doubles lie some 2e-10
  // apart, hence the wider tolerance.
  expectNear(turned, AffineTransform::rotation(0.25), 1e-6);
}

TEST(AddSubtractTest, SubtractUndoesAdd) {
  const AnimationValue values[][2] = {
      {3.0, 1.5},
      {Point{1, 2}, Point{-4, 8}},
      {Rect::make(1, 2, 3, 4), Rect::make(5, 6, 7, 8)},
      {AffineTransform::rotation(0.3), AffineTransform::scale(2, 0.5).translated(1, 2)},
  };
  for (const auto& pair : values) {
    const auto sum = addValues(pair[0], pair[1]);
    // Stops the test here, because the next line dereferences the optional.
    ASSERT_TRUE(sum);
    const auto back = subtractValues(*sum, pair[1]);
    ASSERT_TRUE(back);
    if (const auto* t = std::get_if<AffineTransform>(&*back)) {
      expectNear(*t, std::get<AffineTransform>(pair[0]));
    } else {
      EXPECT_EQ(*back, pair[0]);
    }
  }
}

}  // namespace
}  // namespace platform::ui
