/*
 * Checks how a label measures its text, which colour and shrinking options it reports, and when
 * new text makes its superview lay out again. The sizing test keeps one label and changes its line
 * limit step by step, so each expectation depends on the settings made above it. The layout test
 * uses a view that writes to its own label while laying out.
 */
#include "platform/ui/Label.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace platform::ui {
namespace {

bool whole(double v) {
  return v == std::floor(v);
}

TEST(Label, SizeThatFitsMeasuresOneLineOrWrapsToTheWidth) {
  auto label = std::make_shared<Label>(Rect::make(0, 0, 100, 20));
  EXPECT_EQ(label->sizeThatFits({100, 0}), (Size{0, 0}));

  label->setText("A rather long text for one narrow label on the phone");
  const Size oneLine = label->sizeThatFits({100, 0});
  // One line ignores the width, as on the phone.
  EXPECT_GT(oneLine.width, 100);
  EXPECT_TRUE(whole(oneLine.width) && whole(oneLine.height));

  // Zero lifts the line limit, so the text wraps at 100 points.
  label->setNumberOfLines(0);
  const Size wrapped = label->sizeThatFits({100, 0});
  EXPECT_LE(wrapped.width, 100);
  // More than two lines' height here is what makes the two-line limit below really cut the text.
  EXPECT_GT(wrapped.height, 2 * oneLine.height);
  EXPECT_TRUE(whole(wrapped.width) && whole(wrapped.height));

  label->setNumberOfLines(2);
  const Size two = label->sizeThatFits({100, 0});
  EXPECT_LT(two.height, wrapped.height);

  label->sizeToFit();
  EXPECT_EQ(label->frame().size, two);
  EXPECT_EQ(label->frame().origin, (Point{0, 0}));
}

TEST(Label, ColoursAndShrinkingFollowTheFlags) {
  auto label = std::make_shared<Label>(Rect::make(0, 0, 100, 20));
  EXPECT_FALSE(label->isUserInteractionEnabled());
  label->setTextColor(Color::black());
  label->setHighlighted(true);
  // With no highlighted colour set, a highlighted label keeps its text colour.
  EXPECT_EQ(label->currentTextColor(), Color::black());
  label->setHighlightedTextColor(Color::white());
  EXPECT_EQ(label->currentTextColor(), Color::white());

  label->setMinimumFontSize(9);
  EXPECT_EQ(label->textOptions().minimumFontSize, 0);
  label->setAdjustsFontSizeToFitWidth(true);
  EXPECT_EQ(label->textOptions().minimumFontSize, 9);
  EXPECT_EQ(label->textOptions().width, 100);
  label->setNumberOfLines(2);  // shrinking is for one-line labels
  EXPECT_EQ(label->textOptions().minimumFontSize, 0);
}

// Shows its layout count in a label on every layout, as screens update figures there.
class CountingView : public View {
 public:
  using View::View;
  void layoutSubviews() override { label->setText(std::to_string(++layouts)); }
  std::shared_ptr<Label> label = std::make_shared<Label>();
  int layouts = 0;
};

TEST(Label, NewTextAsksTheSuperviewToLayOutUnlessItIsLayingOut) {
  auto view = std::make_shared<CountingView>(Rect::make(0, 0, 100, 100));
  view->addSubview(view->label);
  view->layoutIfNeeded();
  EXPECT_EQ(view->layouts, 1);
  // The text set inside layoutSubviews must not mark the view again, or each layout would ask for
  // another.
  EXPECT_FALSE(view->needsLayout());
  view->label->setText("from outside");
  EXPECT_TRUE(view->needsLayout());
}

}  // namespace
}  // namespace platform::ui
