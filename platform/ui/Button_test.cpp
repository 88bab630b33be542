/*
 * Checks how a button picks content for a state, shows it in its subviews, and places the image
 * and title. The fallback test asks the per-state getters directly, while the subview test puts
 * the button in a window and drives its state with touches. The layout tests force a layout and
 * compare subview frames with worked-out rectangles. Images come from Image::missing with a given
 * size, so the image sizes in the sums are known.
 */
#include "platform/ui/Button.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/ui/Image.h"
#include "platform/ui/ViewTestSupport.h"

namespace platform::ui {
namespace {

using testing::ViewTest;

TEST(ButtonState, ContentFallsBackToTheNormalState) {
  auto button = Button::buttonWithType(ButtonType::Custom);
  auto normalImage = Image::missing("normal", {10, 10});
  auto litBackground = Image::missing("lit", {10, 10});
  button->setTitle("Go", kControlStateNormal);
  button->setTitle("Going", kControlStateHighlighted);
  // Gives the selected state an entry with a colour but no title, so the selected case must find
  // its own red and still fall back to "Go".
  button->setTitleColor(Color::redColor(), kControlStateSelected);
  button->setImage(normalImage, kControlStateNormal);
  button->setBackgroundImage(litBackground, kControlStateHighlighted);

  struct Case {
    const char* name;
    ControlState state;
    const char* title;
    Color titleColor;
    bool litBackground;
  };
  // The last row combines two states that each have content of their own. Neither is used: the
  // combination has no entry, so the title, colour and background are those of the normal state.
  const Case cases[] = {
      {"normal", kControlStateNormal, "Go", Color::white(), false},
      {"highlighted", kControlStateHighlighted, "Going", Color::white(), true},
      {"selected", kControlStateSelected, "Go", Color::redColor(), false},
      {"disabled", kControlStateDisabled, "Go", Color::white(), false},
      {"highlighted and selected", kControlStateHighlighted | kControlStateSelected, "Go",
       Color::white(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(button->titleForState(c.state), std::optional<std::string>(c.title));
    EXPECT_EQ(button->titleColorForState(c.state), c.titleColor);
    // The image is set for normal alone, so every state must fall back to it.
    EXPECT_EQ(button->imageForState(c.state), normalImage);
    EXPECT_EQ(button->backgroundImageForState(c.state), c.litBackground ? litBackground : nullptr);
  }
  // No shadow colour was set and, unlike the title colour, it has no default by type.
  EXPECT_EQ(button->titleShadowColorForState(kControlStateNormal), std::nullopt);
  // A rounded-rect button's titles are the system blue unless set.
  EXPECT_EQ(Button::buttonWithType(ButtonType::RoundedRect)->currentTitleColor(),
            Color::rgb(0, 122, 255));
}

TEST_F(ViewTest, ButtonSubviewsShowTheCurrentStatesContent) {
  auto button = std::make_shared<Button>(Rect::make(0, 0, 100, 40));
  // The button must be in the window for the window's touches to reach it.
  window_->addSubview(button);
  auto pressed = Image::missing("pressed", {100, 40});
  button->setTitle("Go", kControlStateNormal);
  button->setTitle("Going", kControlStateHighlighted);
  button->setBackgroundImage(pressed, kControlStateHighlighted);
  // The label is read without any layout, since setting content updates the subviews at once.
  EXPECT_EQ(button->titleLabel()->text(), "Go");
  EXPECT_TRUE(button->backgroundImageView()->isHidden());
  EXPECT_TRUE(button->imageView()->isHidden());

  // The point is the middle of the 100 x 40 button; the press highlights it, and that brings in
  // the highlighted content.
  window_->touchDown({50, 20});
  EXPECT_EQ(button->titleLabel()->text(), "Going");
  EXPECT_EQ(button->backgroundImageView()->image(), pressed);
  EXPECT_FALSE(button->backgroundImageView()->isHidden());
  window_->touchUp({50, 20});
  EXPECT_EQ(button->titleLabel()->text(), "Go");
  EXPECT_TRUE(button->backgroundImageView()->isHidden());

  // Removing the only title hides the label.
  button->setTitle(std::nullopt, kControlStateNormal);
  // The highlighted title is still set, but the button is back in its normal state, which now has
  // none.
  EXPECT_TRUE(button->titleLabel()->isHidden());
}

TEST(ButtonLayout, ImagePlacedByAlignmentAndInsets) {
  struct Case {
    const char* name;
    ContentHorizontalAlignment h;
    ContentVerticalAlignment v;
    EdgeInsets content;
    EdgeInsets image;
    Rect expected;  // the image view's frame in a 100 x 60 button with a 20 x 10 image
  };
  using H = ContentHorizontalAlignment;
  using V = ContentVerticalAlignment;
  // Insets are written top, left, bottom, right, so content insets of {5, 7, 0, 0} put the image
  // at x 7, y 5. Centred, the image sits at (100 - 20) / 2 = 40 and (60 - 10) / 2 = 25, and a left
  // inset of 10 then moves it by 5 to 45. Under Fill it stretches to the height of 60 but keeps
  // its width of 20.
  const Case cases[] = {
      {"centred", H::Center, V::Center, {}, {}, Rect::make(40, 25, 20, 10)},
      {"left top", H::Left, V::Top, {}, {}, Rect::make(0, 0, 20, 10)},
      {"right bottom", H::Right, V::Bottom, {}, {}, Rect::make(80, 50, 20, 10)},
      {"content insets", H::Left, V::Top, {5, 7, 0, 0}, {}, Rect::make(7, 5, 20, 10)},
      {"centred, image nudged by half the difference",
       H::Center,
       V::Center,
       {},
       {0, 10, 0, 0},
       Rect::make(45, 25, 20, 10)},
      {"left, image inset from the left",
       H::Left,
       V::Center,
       {},
       {0, 10, 0, 0},
       Rect::make(10, 25, 20, 10)},
      {"fill", H::Fill, V::Fill, {}, {}, Rect::make(0, 0, 20, 60)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto button = std::make_shared<Button>(Rect::make(0, 0, 100, 60));
    button->setImage(Image::missing("icon", {20, 10}), kControlStateNormal);
    button->setContentHorizontalAlignment(c.h);
    button->setContentVerticalAlignment(c.v);
    button->setContentEdgeInsets(c.content);
    button->setImageEdgeInsets(c.image);
    button->layoutIfNeeded();
    EXPECT_EQ(button->imageView()->frame(), c.expected);
    // Holds in the content inset case too, because the background ignores those insets.
    EXPECT_EQ(button->backgroundImageView()->frame(), button->bounds());
  }
}

TEST(ButtonLayout, TitleFollowsTheImageAndSizeToFitWrapsBoth) {
  auto button = std::make_shared<Button>(Rect::make(0, 0, 200, 60));
  button->setImage(Image::missing("icon", {20, 10}), kControlStateNormal);
  button->setTitle("Clean", kControlStateNormal);
  // Opposite insets are equal, so the content area keeps the button's centre at (100, 30), which
  // the checks below rely on.
  button->setContentEdgeInsets({4, 6, 4, 6});
  button->layoutIfNeeded();
  const Rect image = button->imageView()->frame();
  const Rect title = button->titleLabel()->frame();
  EXPECT_GT(title.width(), 0);
  // With no part insets, the title starts exactly where the image ends.
  EXPECT_DOUBLE_EQ(title.minX(), image.maxX());
  // Image and title together sit in the middle.
  EXPECT_NEAR((image.minX() + title.maxX()) / 2, 100, 1e-9);
  EXPECT_NEAR(title.midY(), 30, 1e-9);

  button->sizeToFit();
  // The title's laid-out width can stand for its natural one here, because the 200 wide button
  // left it 200 - 12 - 20 = 168 of room.
  EXPECT_DOUBLE_EQ(button->frame().width(), 6 + 20 + title.width() + 6);
  EXPECT_DOUBLE_EQ(button->frame().height(), 4 + std::max(10.0, title.height()) + 4);

  // A bigger title font through the label lays the button out again.
  button->setFrame(Rect::make(0, 0, 200, 60));
  // Laying out first clears the pending layout, so the needsLayout() check below can only be
  // answered by the font change.
  button->layoutIfNeeded();
  button->titleLabel()->setFont(Font::systemFontOfSize(30));
  EXPECT_TRUE(button->needsLayout());
  button->layoutIfNeeded();
  EXPECT_GT(button->titleLabel()->frame().height(), title.height());
}

}  // namespace
}  // namespace platform::ui
