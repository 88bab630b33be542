/*
 * Renders the button into a bitmap and finds the underline by its colour. The fixture gives the
 * normal and highlighted titles clearly different colours, and lineRows counts the pixel rows that
 * are almost filled with one of them. The tests check the button's type, the line's colour in both
 * states and its height against the label.
 */
#include "publish/ZNCommon/UIUnderlinedButton.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ViewTestSupport.h"

namespace tidora {
namespace {

using platform::ui::Color;
using platform::ui::Rect;
using platform::ui::Rgba8;

// Allows for blended colours: (190, 30, 30) still counts as (220, 0, 0). The alpha test keeps
// transparent pixels out.
bool near(const Rgba8& pixel, int r, int g, int b) {
  return pixel.a > 200 && std::abs(pixel.r - r) < 40 && std::abs(pixel.g - g) < 40 &&
         std::abs(pixel.b - b) < 40;
}

// The rows of `image` (scale 1) where a run of the colour spans at least 90% of the title label's
// width: a line, not glyphs.
int lineRows(const platform::ui::Image& image, const Rect& label, int r, int g, int b) {
  int rows = 0;
  // A pixel is trimmed at either end, where the line may cover only part of one. A label at x =
  // 30, 100 wide, is scanned from 31 to 128: 98 columns, of which 89 must match.
  const int from = static_cast<int>(label.origin.x) + 1;
  const int to = static_cast<int>(label.origin.x + label.size.width) - 1;
  for (int y = 0; y < image.pixelHeight(); ++y) {
    // Counts the matches in the row, whether or not they touch each other.
    int run = 0;
    for (int x = from; x < to && x < image.pixelWidth(); ++x) {
      if (near(image.pixelAt(x, y), r, g, b)) ++run;
    }
    if (run >= 0.9 * (to - from)) ++rows;
  }
  return rows;
}

class UIUnderlinedButtonTest : public platform::ui::testing::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    button_ = UIUnderlinedButton::underlinedButton();
    button_->setFrame(Rect::make(0, 0, 160, 40));
    button_->setBackgroundColor(Color::white());
    button_->setTitle("User agreement", platform::ui::kControlStateNormal);
    button_->setTitleColor(Color::rgb(220, 0, 0), platform::ui::kControlStateNormal);
    button_->setTitleColor(Color::rgb(0, 0, 220), platform::ui::kControlStateHighlighted);
    window_->addSubview(button_);
  }

  std::shared_ptr<platform::ui::Image> draw() {
    // At scale 1 a bitmap row is one point, so rows compare directly with the label's frame.
    auto image = platform::ui::Renderer::snapshot(*button_, 1, true);
    // This does not stop the test, so callers assert the image again before using it.
    EXPECT_NE(image, nullptr);
    return image;
  }

  std::shared_ptr<UIUnderlinedButton> button_;
};

TEST_F(UIUnderlinedButtonTest, IsACustomButton) {
  EXPECT_EQ(button_->buttonType(), platform::ui::ButtonType::Custom);
}

TEST_F(UIUnderlinedButtonTest, UnderlineTakesTheTitleColourOfEachState) {
  auto normal = draw();
  ASSERT_NE(normal, nullptr);
  const Rect label = button_->titleLabel()->frame();
  ASSERT_GT(label.size.width, 20);
  EXPECT_GE(lineRows(*normal, label, 220, 0, 0), 1);
  EXPECT_EQ(lineRows(*normal, label, 0, 0, 220), 0);

  button_->setHighlighted(true);
  EXPECT_TRUE(button_->needsDisplay());
  auto highlighted = draw();
  ASSERT_NE(highlighted, nullptr);
  EXPECT_GE(lineRows(*highlighted, label, 0, 0, 220), 1);
  EXPECT_EQ(lineRows(*highlighted, label, 220, 0, 0), 0);
}

TEST_F(UIUnderlinedButtonTest, UnderlineSitsUnderTheTextNotThroughIt) {
  auto image = draw();
  ASSERT_NE(image, nullptr);
  const Rect label = button_->titleLabel()->frame();
  const double middle = label.origin.y + label.size.height / 2;
  // Stays -1 when no row qualifies; otherwise later rows overwrite earlier ones, leaving the
  // bottom one.
  int lowest = -1;
  const int from = static_cast<int>(label.origin.x) + 1;
  const int to = static_cast<int>(label.origin.x + label.size.width) - 1;
  for (int y = 0; y < image->pixelHeight(); ++y) {
    int run = 0;
    for (int x = from; x < to; ++x) {
      if (near(image->pixelAt(x, y), 220, 0, 0)) ++run;
    }
    if (run >= 0.9 * (to - from)) lowest = y;
  }
  ASSERT_GE(lowest, 0);
  EXPECT_GT(lowest, middle);
  // The line is placed 2 points below the label's bottom less the descender, so the bottom plus 2
  // is its lowest possible place.
  EXPECT_LE(lowest, label.origin.y + label.size.height + 2);
}

}  // namespace
}  // namespace tidora
