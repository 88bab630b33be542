/*
 * Checks the bar through its public interface: which title and back button it shows, where it puts
 * item views, how changes to a shown item reach it, and where its background comes from. Bars are
 * made with make_shared because the links from items to their bar need a shared owner. The tests
 * read frames and titles right after a change, without a layout pass in between, so they also rely
 * on the bar refreshing itself at once. The last tests cover bar button items on their own,
 * without a bar.
 */
#include "platform/ui/NavigationBar.h"

#include <gtest/gtest.h>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ControllerTestSupport.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"

namespace platform::ui {
namespace {

using Items = std::vector<std::shared_ptr<NavigationItem>>;

// Bars follow the system version of the device profile, which the fixture fixes at 7.1.2.
class NavigationBarTest : public testing::ControllerTest {};

std::shared_ptr<NavigationItem> item(const std::string& title) {
  return std::make_shared<NavigationItem>(title);
}

// The height of 30 puts the view at y = 7 in a bar 44 high, which the frame checks below count on.
std::shared_ptr<BarButtonItem> customItem(double width) {
  return std::make_shared<BarButtonItem>(std::make_shared<View>(Rect::make(0, 0, width, 30)));
}

// Covers the three sources in turn: the title of the item below, the "Back" fallback for an empty
// title, and a custom back item that wins over the title "Home".
TEST_F(NavigationBarTest, BackButtonTitleComesFromTheItemBelow) {
  struct Case {
    std::string belowTitle;
    std::shared_ptr<BarButtonItem> belowBackItem;
    std::string expected;
  };
  const Case cases[] = {
      {"Home", nullptr, "Home"},
      {"", nullptr, "Back"},
      {"Home", std::make_shared<BarButtonItem>("Up", BarButtonItemStyle::Plain), "Up"},
  };
  for (const Case& c : cases) {
    auto bar = std::make_shared<NavigationBar>();
    auto below = item(c.belowTitle);
    below->setBackBarButtonItem(c.belowBackItem);
    bar->setItems({below, item("Top")});
    EXPECT_TRUE(bar->showsBackButton());
    EXPECT_EQ(bar->backButtonTitle(), c.expected);
    EXPECT_EQ(bar->titleText(), "Top");
  }
}

TEST_F(NavigationBarTest, BackButtonHidesForTheRootAHidingItemOrLeftItems) {
  auto bar = std::make_shared<NavigationBar>();
  auto below = item("Home");
  auto top = item("Top");
  // A single item is the root: with nothing below it there is no target, so the title is empty and
  // a tap is refused.
  bar->setItems({below});
  EXPECT_FALSE(bar->showsBackButton());
  EXPECT_EQ(bar->backButtonTitle(), "");
  EXPECT_FALSE(bar->tapBackButton());

  bar->pushNavigationItem(top);
  EXPECT_TRUE(bar->showsBackButton());
  top->setHidesBackButton(true);
  EXPECT_FALSE(bar->showsBackButton());
  // Cleared again so that the last check depends on the left item alone.
  top->setHidesBackButton(false);
  // The screens hide the back button with a zero-size custom item on the left.
  top->setLeftBarButtonItem(customItem(0));
  EXPECT_FALSE(bar->showsBackButton());
}

// Runs the same tap twice: first with no back action, where the bar pops by itself, then with one,
// where the stack must stay as it is.
TEST_F(NavigationBarTest, TapOnBackPopsAnItemOrRunsTheBackAction) {
  auto bar = std::make_shared<NavigationBar>();
  auto below = item("Home");
  auto top = item("Top");
  bar->setItems({below, top});
  ASSERT_TRUE(bar->tapBackButton());
  EXPECT_EQ(bar->items(), Items{below});

  int backs = 0;
  bar->setBackAction([&] { ++backs; });
  // Accepted again because the first tap took it out of the bar; an item still in the stack would
  // be refused.
  bar->pushNavigationItem(top);
  ASSERT_TRUE(bar->tapBackButton());
  EXPECT_EQ(backs, 1);
  EXPECT_EQ(bar->items(), (Items{below, top}));  // the owner decides what to pop
}

TEST_F(NavigationBarTest, ItemsAreNotRepeatedOrNull) {
  auto bar = std::make_shared<NavigationBar>();
  auto a = item("A");
  // Holds a null and a repeat on purpose; a and "B" are left, in that order.
  bar->setItems({a, nullptr, a, item("B")});
  EXPECT_EQ(bar->items().size(), 2u);
  // The item is below the top here, so the check for repeats has to cover the whole stack.
  EXPECT_FALSE(bar->pushNavigationItem(a));
  EXPECT_FALSE(bar->pushNavigationItem(nullptr));
  EXPECT_EQ(bar->popNavigationItemAnimated()->title(), "B");
  EXPECT_EQ(bar->popNavigationItemAnimated(), a);
  // Popping an empty bar answers null and leaves it usable.
  EXPECT_EQ(bar->popNavigationItemAnimated(), nullptr);
  EXPECT_EQ(bar->topItem(), nullptr);
}

TEST_F(NavigationBarTest, CustomViewsOfTheTopItemAreShownAndFollowItsChanges) {
  auto bar = std::make_shared<NavigationBar>(Rect::make(0, 0, 320, 44));
  auto top = item("Top");
  auto left = customItem(55);
  auto right = customItem(55);
  auto title = std::make_shared<View>(Rect::make(0, 0, 140, 44));
  top->setLeftBarButtonItem(left);
  top->setRightBarButtonItem(right);
  bar->setItems({top});
  EXPECT_EQ(left->customView()->superview(), bar);
  EXPECT_EQ(right->customView()->superview(), bar);
  // x is the edge margin of 5, and y is (44 - 30) / 2 = 7.
  EXPECT_EQ(left->customView()->frame(), Rect::make(5, 7, 55, 30));
  // The right edge is 320 - 5 = 315, so x is 315 - 55 = 260.
  EXPECT_EQ(right->customView()->frame(), Rect::make(260, 7, 55, 30));

  // A title view set while the item is shown takes the title's place in the middle.
  top->setTitleView(title);
  EXPECT_EQ(bar->titleText(), "");
  EXPECT_EQ(bar->shownTitleView(), title);
  EXPECT_TRUE(title->isDescendantOfView(bar.get()));
  // Converted to the bar's coordinates because the title view sits inside the title holder.
  // Centred, it starts at 160 - 70 = 90 and ends at 230, which fits between the sides at 68 and
  // 252.
  EXPECT_EQ(title->convertRect(title->bounds(), bar.get()), Rect::make(90, 0, 140, 44));
  EXPECT_TRUE(bar->titleLabel()->isHidden());

  // Pushing another item takes the old item's views out.
  bar->pushNavigationItem(item("Next"));
  EXPECT_EQ(left->customView()->superview(), nullptr);
  EXPECT_EQ(title->superview(), nullptr);
  EXPECT_EQ(bar->titleText(), "Next");
  EXPECT_EQ(bar->titleLabel()->text(), "Next");
  EXPECT_FALSE(bar->titleLabel()->isHidden());
}

// The screens build their bar background by inserting strips just above the bar's own bottom
// views, at indexes that depend on the system version, then add their own title bar on top.
TEST_F(NavigationBarTest, DecorationsInsertedAboveTheBackgroundStayUnderTheItems) {
  struct Case {
    const char* version;
    long stripIndex;
    long lightIndex;
  };
  // The strip goes to the first index above the bar's bottom views: from version 7 the background
  // and the back indicator take 0 and 1, before it the background alone takes 0.
  const Case cases[] = {{"7.1.2", 2, 3}, {"6.1.3", 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    // Must come before the bar is made, since the constructor reads the version to decide whether
    // to add the back indicator.
    useSystemVersion(c.version);
    auto bar = std::make_shared<NavigationBar>();
    auto top = item("Top");
    top->setLeftBarButtonItem(customItem(0));
    bar->setItems({top});
    auto ownTitleBar = std::make_shared<View>(Rect::make(0, 0, 320, 44));
    // Added after the item's view, so it starts out on top. If a refresh added that view again it
    // would land above this one, and the last check would fail.
    bar->addSubview(ownTitleBar);
    auto strip = std::make_shared<View>(Rect::make(0, 0, 320, 45));
    auto light = std::make_shared<View>(Rect::make(0, 0, 830, 830));
    bar->insertSubview(strip, c.stripIndex);
    bar->insertSubview(light, c.lightIndex);
    top->setTitle("Changed");  // a refresh keeps what the bar already shows where it is

    const auto& views = bar->subviews();
    auto at = [&](const std::shared_ptr<View>& v) {
      return std::find(views.begin(), views.end(), v) - views.begin();
    };
    EXPECT_EQ(at(bar->backgroundView()), 0);
    EXPECT_LT(at(bar->backgroundView()), at(strip));
    EXPECT_LT(at(strip), at(light));
    // Both insertions push the title holder up, so the decorations cover the background but not
    // the title or the items.
    EXPECT_LT(at(light), at(bar->titleHolder()));
    EXPECT_LT(at(bar->titleHolder()), at(top->leftBarButtonItem()->customView()));
    EXPECT_EQ(views.back(), ownTitleBar);
  }
}

// Uses two navigation items so that the made button and the back button show together and can be
// checked for title, tint and taps.
TEST_F(NavigationBarTest, ItemsWithoutCustomViewsGetButtonsThatSendTheirAction) {
  auto bar = std::make_shared<NavigationBar>();
  int saves = 0;
  auto save = std::make_shared<BarButtonItem>("Save", BarButtonItemStyle::Done,
                                              [&](BarButtonItem&) { ++saves; });
  auto top = item("Top");
  top->setRightBarButtonItem(save);
  bar->setItems({item("Home"), top});

  // Holding the shared pointer keeps the button alive after the bar drops it, so the raw pointer
  // is still valid in the checks at the end.
  const auto shown = bar->viewForItem(*save);
  auto* button = dynamic_cast<Button*>(shown.get());
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->superview(), bar);
  EXPECT_EQ(button->titleForState(kControlStateNormal), "Save");
  // 320 less the edge margin of 5.
  EXPECT_DOUBLE_EQ(button->frame().maxX(), 315);
  button->sendActionsForControlEvents(kControlEventTouchUpInside);
  EXPECT_EQ(saves, 1);

  ASSERT_NE(bar->backButton(), nullptr);
  EXPECT_EQ(bar->backButton()->titleForState(kControlStateNormal), "Home");
  // At version 7.1.2 the tint colours button titles, and it must reach buttons that are already
  // shown, not just ones made later.
  bar->setTintColor(Color::rgb(6, 134, 73));
  EXPECT_EQ(button->titleColorForState(kControlStateNormal), Color::rgb(6, 134, 73));
  EXPECT_EQ(bar->backButton()->titleColorForState(kControlStateNormal), Color::rgb(6, 134, 73));
  // No back action is set, so the tap pops the top item. Its button goes with it, and the back
  // button goes too because one item is left.
  bar->backButton()->sendActionsForControlEvents(kControlEventTouchUpInside);
  EXPECT_EQ(bar->items().size(), 1u);
  EXPECT_EQ(bar->backButton(), nullptr);
  EXPECT_EQ(bar->viewForItem(*save), nullptr);
  EXPECT_EQ(button->superview(), nullptr);
}

TEST_F(NavigationBarTest, ChangesToAShownItemReachItsButton) {
  auto bar = std::make_shared<NavigationBar>();
  auto edit = std::make_shared<BarButtonItem>("Edit", BarButtonItemStyle::Bordered);
  auto top = item("Top");
  top->setRightBarButtonItem(edit);
  bar->setItems({top});
  // Kept to prove later that updates reuse this very button, and to look at it after the bar has
  // let it go.
  const auto shown = bar->viewForItem(*edit);
  auto& button = dynamic_cast<Button&>(*shown);

  // Each setter calls the handler the bar installed, which refreshes the button before the next
  // line runs.
  edit->setTitle("Done");
  edit->setEnabled(false);
  edit->setWidth(90);
  EXPECT_EQ(bar->viewForItem(*edit), shown);  // the same button, updated in place
  EXPECT_EQ(button.titleForState(kControlStateNormal), "Done");
  EXPECT_FALSE(button.isEnabled());
  // A positive item width replaces the fitted one. The right edge stays at 315, so the button now
  // starts at 225.
  EXPECT_DOUBLE_EQ(button.frame().width(), 90);
  EXPECT_DOUBLE_EQ(button.frame().maxX(), 315);

  // A custom view replaces the button; the bar lets go of an item it no longer shows.
  auto custom = std::make_shared<View>(Rect::make(0, 0, 40, 30));
  edit->setCustomView(custom);
  EXPECT_EQ(bar->viewForItem(*edit), custom);
  EXPECT_EQ(shown->superview(), nullptr);
  // Takes the item off the bar, which must also clear its change handler; the next title change
  // then has nobody to tell.
  top->setRightBarButtonItem(nullptr);
  edit->setTitle("Again");  // no bar listens any more
  EXPECT_EQ(bar->viewForItem(*edit), nullptr);
}

// Adds the sources from weakest to strongest, then removes the image to show that the tint was
// kept underneath.
TEST_F(NavigationBarTest, FillComesFromTheImageThenTheTintThenTheStyle) {
  auto bar = std::make_shared<NavigationBar>();
  // Bars are translucent by default at this version, which would scale the fill's alpha by 0.85
  // and break the exact colour comparisons.
  bar->setTranslucent(false);
  bar->setBarStyle(BarStyle::Black);
  const auto& fill = bar->backgroundView();
  EXPECT_EQ(fill->backgroundColor(), Color::black());
  bar->setBarTintColor(Color::rgb(6, 134, 73));
  EXPECT_EQ(fill->backgroundColor(), Color::rgb(6, 134, 73));
  bar->setTranslucent(true);
  // The opaque tint is now drawn at alpha 0.85.
  EXPECT_LT(fill->backgroundColor().alpha(), 1.0);
  auto image = Image::withPixels(1, 1, {0xff00ff00u});
  bar->setBackgroundImage(image);
  EXPECT_EQ(fill->image(), image);
  EXPECT_EQ(bar->backgroundImage(), image);
  // The fill is worked out again from the stored tint and translucency, so the earlier colour
  // comes back without being set again.
  bar->setBackgroundImage(nullptr);
  EXPECT_EQ(fill->image(), nullptr);
  EXPECT_LT(fill->backgroundColor().alpha(), 1.0);
}

// The appearance's image reaches the bars made after it is set, not the ones before; a bar's own
// image wins, and putting the earlier appearance back leaves later bars plain again.
TEST_F(NavigationBarTest, TheAppearancesImageReachesOnlyBarsMadeAfterIt) {
  const auto portrait = Image::withPixels(1, 1, {0xff00ff00u});
  const auto landscape = Image::withPixels(1, 1, {0xffff0000u});
  const auto own = Image::withPixels(1, 1, {0xff0000ffu});
  // The appearance is shared by the whole process, so this fails early if an image was left set
  // before the test began.
  ASSERT_EQ(NavigationBar::appearanceBackgroundImage(), nullptr);
  auto before = std::make_shared<NavigationBar>();

  NavigationBar::setAppearanceBackgroundImage(portrait);
  NavigationBar::setAppearanceBackgroundImage(landscape, BarMetrics::LandscapePhone);
  EXPECT_EQ(NavigationBar::appearanceBackgroundImage(), portrait);
  EXPECT_EQ(NavigationBar::appearanceBackgroundImage(BarMetrics::LandscapePhone), landscape);
  auto after = std::make_shared<NavigationBar>();
  auto ownLook = std::make_shared<NavigationBar>();
  ownLook->setBackgroundImage(own);
  // Null is the value checked at the start. Putting it back gives the last bar a plain look and
  // keeps the images from reaching bars in later tests.
  NavigationBar::setAppearanceBackgroundImage(nullptr);
  NavigationBar::setAppearanceBackgroundImage(nullptr, BarMetrics::LandscapePhone);
  auto later = std::make_shared<NavigationBar>();

  struct Case {
    const char* name;
    const NavigationBar& bar;
    std::shared_ptr<Image> portrait;
    std::shared_ptr<Image> landscape;
  };
  // The bar with its own image replaced just the portrait one, so its landscape image is still the
  // one it copied from the appearance.
  const Case cases[] = {
      {"made before", *before, nullptr, nullptr},
      {"made after", *after, portrait, landscape},
      {"its own image", *ownLook, own, landscape},
      {"made once put back", *later, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.bar.backgroundImage(), c.portrait);
    EXPECT_EQ(c.bar.backgroundImage(BarMetrics::LandscapePhone), c.landscape);
    EXPECT_EQ(c.bar.backgroundView()->image(), c.portrait) << "drawn from it";
  }
}

// sendAction() answers whether an action ran: false for a disabled item, and false for an item
// that was given no action.
TEST(BarButtonItemTest, TapRunsTheActionOnlyWhenEnabled) {
  int taps = 0;
  BarButtonItem item("Edit", BarButtonItemStyle::Bordered, [&](BarButtonItem&) { ++taps; });
  EXPECT_TRUE(item.sendAction());
  item.setEnabled(false);
  EXPECT_FALSE(item.sendAction());
  // Still 1 after two calls, so the disabled item did not run its action.
  EXPECT_EQ(taps, 1);
  BarButtonItem silent("Edit", BarButtonItemStyle::Plain);
  EXPECT_FALSE(silent.sendAction());
}

TEST(BarButtonItemTest, SystemItemsTakeTheirTitleAndStyle) {
  struct Case {
    BarButtonSystemItem item;
    std::string title;
    BarButtonItemStyle style;
  };
  // Add has an empty title, and of these three items Done alone takes the Done style.
  const Case cases[] = {
      {BarButtonSystemItem::Done, "Done", BarButtonItemStyle::Done},
      {BarButtonSystemItem::Cancel, "Cancel", BarButtonItemStyle::Bordered},
      {BarButtonSystemItem::Add, "", BarButtonItemStyle::Bordered},
  };
  for (const Case& c : cases) {
    BarButtonItem item(c.item);
    EXPECT_EQ(item.title(), c.title);
    EXPECT_EQ(item.style(), c.style);
    EXPECT_EQ(item.systemItem(), c.item);
  }
}

}  // namespace
}  // namespace platform::ui
