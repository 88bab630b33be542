/*
 * Checks the toolbar through its public calls: where items land, which views stay on the bar, what
 * a tap sends and how icons and disabled items look. Expected positions come from the default bar,
 * 320 wide and 44 high. Views are fetched with viewForItem, so the tests also lean on its null
 * answer for spaces.
 */
#include "platform/ui/Toolbar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"

namespace platform::ui {
namespace {

using Item = std::shared_ptr<BarButtonItem>;

Item flexible() {
  return std::make_shared<BarButtonItem>(BarButtonSystemItem::FlexibleSpace);
}
Item fixed(double width) {
  auto item = std::make_shared<BarButtonItem>(BarButtonSystemItem::FixedSpace);
  item->setWidth(width);
  return item;
}
// A titled item of a known width, so that the layout does not depend on text metrics.
Item button(double width) {
  auto item = std::make_shared<BarButtonItem>("Item", BarButtonItemStyle::Bordered);
  item->setWidth(width);
  return item;
}

struct LayoutCase {
  const char* name;
  std::vector<Item> items;
  std::vector<double> xs;  // the x of each non-space item, in order
};

TEST(ToolbarTest, ItemsRunLeftToRightWithFixedSpacesAndFlexibleSpacesSharingTheRest) {
  constexpr double M = Toolbar::kEdgeMargin;
  constexpr double S = Toolbar::kItemSpacing;
  // Three flexible spaces around two items of 50 share 320 - 24 - 100 = 196, about 65.33 each, so
  // the items start near 77.33 and 192.67. Two items of 200 exceed the room, so the space between
  // them shrinks to 0 and the second starts at 212, running past the bar's end.
  const std::vector<LayoutCase> cases = {
      {"packed to the left", {button(60), button(40)}, {M, M + 60 + S}},
      {"centred between two flexible spaces", {flexible(), button(60), flexible()}, {130}},
      {"pushed to both ends", {button(60), flexible(), button(40)}, {M, 320 - M - 40}},
      {"a fixed space replaces the spacing", {button(60), fixed(20), button(40)}, {M, M + 60 + 20}},
      {"three flexible spaces share equally",
       {flexible(), button(50), flexible(), button(50), flexible()},
       {M + (320 - 2 * M - 100) / 3, M + 2 * (320 - 2 * M - 100) / 3 + 50}},
      {"too wide: nothing left to share", {button(200), flexible(), button(200)}, {M, M + 200}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto bar = std::make_shared<Toolbar>();
    bar->setItems(c.items);
    std::vector<double> xs;
    for (const Item& item : c.items) {
      // Spaces have no view and add nothing, so `xs` lines up with the expected list.
      if (auto view = bar->viewForItem(*item)) {
        xs.push_back(view->frame().minX());
        EXPECT_EQ(view->frame().midY(), Toolbar::kHeight / 2);
      }
    }
    EXPECT_EQ(xs, c.xs);
  }
}

TEST(ToolbarTest, ACustomViewKeepsItsSizeAndTheOldItemsLeaveWithNewOnes) {
  auto custom = std::make_shared<View>(Rect::make(0, 0, 80, 20));
  auto bar = std::make_shared<Toolbar>();
  auto old = button(50);
  bar->setItems({old});
  // Held here so that the view outlives its removal and its superview can still be asked.
  const auto oldView = bar->viewForItem(*old);
  bar->setItems({flexible(), std::make_shared<BarButtonItem>(custom)});
  EXPECT_EQ(oldView->superview(), nullptr);
  EXPECT_EQ(custom->superview(), bar);
  // The flexible space takes 320 - 24 - 80 = 216, which puts the view at 12 + 216 = 228; its y is
  // (44 - 20) / 2 = 12.
  EXPECT_EQ(custom->frame(), Rect::make(320 - Toolbar::kEdgeMargin - 80, 12, 80, 20));
}

TEST(ToolbarTest, TappingAnItemSendsItsActionUnlessItCannot) {
  std::vector<std::string> tapped;
  auto save = std::make_shared<BarButtonItem>(BarButtonSystemItem::Save,
                                              [&](BarButtonItem&) { tapped.push_back("save"); });
  auto off = std::make_shared<BarButtonItem>("Off", BarButtonItemStyle::Plain,
                                             [&](BarButtonItem&) { tapped.push_back("off"); });
  off->setEnabled(false);
  auto custom = std::make_shared<BarButtonItem>(std::make_shared<View>(Rect::make(0, 0, 30, 30)));
  auto bar = std::make_shared<Toolbar>();
  bar->setItems({save, flexible(), off, custom});
  EXPECT_TRUE(bar->tapItemAtIndex(0));
  EXPECT_FALSE(bar->tapItemAtIndex(1)) << "a space";
  EXPECT_FALSE(bar->tapItemAtIndex(2)) << "disabled";
  EXPECT_FALSE(bar->tapItemAtIndex(3)) << "a custom view takes its own touches";
  // With four items, 4 is the first index out of range.
  EXPECT_FALSE(bar->tapItemAtIndex(4));
  // The disabled item must not only answer false but also leave its action unsent.
  EXPECT_EQ(tapped, (std::vector<std::string>{"save"}));
}

TEST(ToolbarTest, IconItemsShowGlyphsAndDisabledItemsShowDimmed) {
  auto bar = std::make_shared<Toolbar>();
  // A black bar without a tint gives white items, which the pixel search below relies on. The
  // style is set before the items because a glyph takes its colour when it is made.
  bar->setBarStyle(BarStyle::Black);
  struct Case {
    BarButtonSystemItem item;
    bool glyph;  // else its title
  };
  const Case cases[] = {
      {BarButtonSystemItem::Refresh, true},
      {BarButtonSystemItem::Action, true},
      {BarButtonSystemItem::Stop, true},
      {BarButtonSystemItem::Done, false},
  };
  std::vector<std::shared_ptr<BarButtonItem>> items;
  for (const Case& c : cases) items.push_back(std::make_shared<BarButtonItem>(c.item));
  bar->setItems(items);
  for (size_t i = 0; i < items.size(); ++i) {
    auto button = std::dynamic_pointer_cast<Button>(bar->viewForItem(*items[i]));
    ASSERT_NE(button, nullptr) << i;
    const auto image = button->currentImage();
    EXPECT_EQ(image != nullptr, cases[i].glyph) << i;
    if (!image) continue;
    // Drawn in the bar's item colour (white on a black bar) somewhere in the glyph.
    bool drawn = false;
    for (int y = 0; y < image->pixelHeight() && !drawn; ++y) {
      for (int x = 0; x < image->pixelWidth() && !drawn; ++x) {
        drawn = image->pixelAt(x, y) == Rgba8{255, 255, 255, 255};
      }
    }
    EXPECT_TRUE(drawn) << i;
  }

  // A disabled item keeps its look, faded.
  items[0]->setEnabled(false);
  items[3]->setEnabled(false);
  // Disabling an item makes its button again through the change handler, so the view has to be
  // looked up anew.
  auto refresh = std::dynamic_pointer_cast<Button>(bar->viewForItem(*items[0]));
  ASSERT_NE(refresh, nullptr);
  const auto normal = refresh->imageForState(kControlStateNormal);
  // The button is disabled, so its current image is the dimmed one, while the normal state still
  // holds the full glyph.
  const auto faded = refresh->currentImage();
  ASSERT_NE(faded, nullptr);
  ASSERT_NE(faded, normal);
  int normalAlpha = 0;
  int fadedAlpha = 0;
  for (int y = 0; y < normal->pixelHeight(); ++y) {
    for (int x = 0; x < normal->pixelWidth(); ++x) {
      // Peaks are compared because much of a glyph is transparent: 255 at 0.35 is about 89, under
      // the limit of 128.
      normalAlpha = std::max<int>(normalAlpha, normal->pixelAt(x, y).a);
      fadedAlpha = std::max<int>(fadedAlpha, faded->pixelAt(x, y).a);
    }
  }
  EXPECT_EQ(normalAlpha, 255);
  EXPECT_LT(fadedAlpha, 128);
  auto done = std::dynamic_pointer_cast<Button>(bar->viewForItem(*items[3]));
  ASSERT_NE(done, nullptr);
  ASSERT_TRUE(done->currentTitleColor().has_value());
  // A title has no image to dim, so it fades through the alpha of its colour.
  EXPECT_LT(done->currentTitleColor()->alpha(), 1);
}

}  // namespace
}  // namespace platform::ui
