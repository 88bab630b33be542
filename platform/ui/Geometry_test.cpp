/*
 * Checks the plane geometry against small hand-computed figures, then the value types for colours
 * and fonts. The tests share no state, so each can be read alone. Whole-number rectangles are
 * compared exactly, mapped points through a helper with a tolerance. The colour and font tests
 * also pin the results for odd input, such as a NaN component, a null pattern or a negative size.
 */
#include "platform/ui/Geometry.h"

#include <gtest/gtest.h>

#include <numbers>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

namespace platform::ui {
namespace {

// The tolerance is needed because cos(pi / 2) in doubles is about 6e-17 rather than 0, so a
// rotated point would fail an exact comparison.
void expectPoint(Point actual, Point expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-9);
  EXPECT_NEAR(actual.y, expected.y, 1e-9);
}

TEST(Geometry, RectTestsAreHalfOpenAndStandardized) {
  const Rect r = Rect::make(10, 20, 30, 40);
  EXPECT_TRUE(r.contains(Point{10, 20}));
  EXPECT_FALSE(r.contains(Point{40, 30}));  // right edge
  EXPECT_FALSE(r.contains(Point{20, 60}));  // bottom edge
  // Starts at the bottom right corner and runs back: minX is min(40, 40 - 30) = 10 and maxY is
  // max(60, 60 - 40) = 60, the same area as r.
  const Rect flipped = Rect::make(40, 60, -30, -40);
  EXPECT_EQ(flipped.minX(), 10);
  EXPECT_EQ(flipped.maxY(), 60);
  EXPECT_TRUE(flipped.contains(Point{15, 25}));

  // The overlap is one point each way: x from 39 to 40, y from 59 to 60.
  EXPECT_TRUE(r.intersects(Rect::make(39, 59, 5, 5)));
  EXPECT_FALSE(r.intersects(Rect::make(40, 20, 5, 5)));  // only touching
  EXPECT_FALSE(r.intersects(Rect::make(15, 25, 0, 5)));  // empty
  EXPECT_EQ(r.intersection(Rect::make(30, 50, 100, 100)), Rect::make(30, 50, 10, 10));
  EXPECT_EQ(r.intersection(Rect::make(100, 100, 1, 1)), Rect{});
  EXPECT_EQ(r.unionWith(Rect::make(0, 0, 5, 5)), Rect::make(0, 0, 40, 60));
  EXPECT_EQ(r.unionWith(Rect{}), r);
  EXPECT_EQ(r.insetBy(5, 10), Rect::make(15, 30, 20, 20));
  EXPECT_EQ(r.insetBy(EdgeInsets{1, 2, 3, 4}), Rect::make(12, 21, 24, 36));
  EXPECT_EQ(r.offsetBy(-10, 5), Rect::make(0, 25, 30, 40));
  EXPECT_EQ(flipped.standardized(), Rect::make(10, 20, 30, 40));
  // The x edges 0.5 and 10.7 round outwards to 0 and 11, the y edges -0.5 and 0.5 to -1 and 1,
  // which gives the size 11 by 2.
  EXPECT_EQ(Rect::make(0.5, -0.5, 10.2, 1).integral(), Rect::make(0, -1, 11, 2));
}

TEST(Geometry, TransformsComposeInTheToolkitsOrder) {
  const double quarter = std::numbers::pi / 2;
  // A positive angle turns x towards y (clockwise on the y-down screen).
  expectPoint(AffineTransform::rotation(quarter).apply(Point{1, 0}), {0, 1});
  // concat: the receiver first, then the argument.
  const AffineTransform scaleThenMove =
      AffineTransform::scale(2, 3).concat(AffineTransform::translation(10, 0));
  expectPoint(scaleThenMove.apply(Point{1, 1}), {12, 3});
  // translated(): the new step applies first.
  expectPoint(AffineTransform::scale(2, 3).translated(10, 0).apply(Point{1, 1}), {22, 3});

  // Each chained step applies before the ones already there, so a point is moved by (4, -7), then
  // scaled, then rotated.
  const AffineTransform t = AffineTransform::rotation(0.3).scaled(2, 0.5).translated(4, -7);
  expectPoint(t.invert().apply(t.apply(Point{5, 9})), {5, 9});
  // A transform without an inverse comes back unchanged.
  const AffineTransform flat = AffineTransform::scale(0, 1);
  EXPECT_EQ(flat.invert(), flat);

  // The corner (10, 20) lands at (-20, 10), so the box is 20 wide. An exact comparison works here
  // because the residue of the cosine is too small to change a double near 20.
  EXPECT_EQ(AffineTransform::rotation(quarter).apply(Rect::make(0, 0, 10, 20)).size.width, 20);
  EXPECT_TRUE(AffineTransform::identity().isIdentity());
}

TEST(Color, ComponentsClampAndNamedColoursMatch) {
  EXPECT_EQ(Color::rgb(255, 128, 0), Color(1, 128 / 255.0, 0, 1));
  EXPECT_EQ(Color::hex(0xFF8000), Color::rgb(255, 128, 0));
  EXPECT_EQ(Color(2, -1, 0.5, 7), Color(1, 0, 0.5, 1));
  EXPECT_EQ(Color(NAN, 0, 0, 1).red(), 0);
  EXPECT_EQ(Color::white(0.5, 0.25), Color(0.5, 0.5, 0.5, 0.25));
  EXPECT_EQ(Color::black().withAlpha(0.8).alpha(), 0.8);
  EXPECT_TRUE(Color::clear().isClear());
  EXPECT_TRUE(Color().isClear());
  EXPECT_FALSE(Color::pattern(nullptr).isPattern());
  EXPECT_TRUE(Color::pattern(nullptr).isClear());
}

TEST(Font, NamesSizesAndFaces) {
  EXPECT_TRUE(Font().isSystemFont());
  EXPECT_EQ(Font().pointSize(), Font::kDefaultSize);
  EXPECT_TRUE(Font::boldSystemFontOfSize(12).isBold());
  EXPECT_TRUE(Font::boldSystemFontOfSize(12).isSystemFont());
  EXPECT_FALSE(Font::systemFontOfSize(12).isBold());
  EXPECT_TRUE(Font::fontWithName("Helvetica-BoldOblique", 14).isBold());
  EXPECT_TRUE(Font::fontWithName("Helvetica-BoldOblique", 14).isItalic());
  EXPECT_FALSE(Font::fontWithName("Arial", 16).isSystemFont());
  EXPECT_EQ(Font::fontWithName("", 16), Font::systemFontOfSize(16));
  EXPECT_EQ(Font::fontWithName("Arial", -1).pointSize(), Font::kDefaultSize);
  // A change of size keeps the name.
  EXPECT_EQ(Font::fontWithName("Arial", 16).fontWithSize(20), Font::fontWithName("Arial", 20));
}

}  // namespace
}  // namespace platform::ui
