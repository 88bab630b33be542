/*
 * Tests the panel and its tabs together, from posted notifications and simulated touches through
 * to the frames, images, colours and texts of the views. The fixture replaces the app's hooks with
 * recorders, so that usage records and screen switches can be compared as lists. Fades are checked
 * by moving the time on with runTo and reading the views just before and after a step is due. Two
 * tests count drawn pixels and are skipped unless the app's images are available.
 */
#include "src/clean/BottomTabPanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "src/clean/MainWidgetTestSupport.h"

namespace tidora {
namespace {

using platform::ui::Color;
using platform::ui::ImageView;
using platform::ui::Rect;

// The panel takes y 432 to 480, the bottom of the 320 x 480 window used in the touch test.
const Rect kFrame{{0, 432}, {320, 48}};
// These repeat the colours set in the panel's build. Grey is the normal title on both tabs; blue
// and green swap roles, as the storage tab is blue when selected and green when touched, and the
// memory tab the reverse.
const Color kTabGrey = Color::rgb(58, 58, 58);
const Color kTabBlue = Color::rgb(0, 108, 193);
const Color kTabGreen = Color::rgb(0, 104, 55);

// Without a second argument the notification carries no user info, which is how the tests ask for
// a badge without a new text.
void post(const std::string& name, platform::Value userInfo = {}) {
  platform::NotificationCenter::defaultCenter().post(name, nullptr, std::move(userInfo));
}

platform::Value percentage(const char* text) {
  return platform::Value::Dictionary{{"percentage", text}};
}

class BottomTabPanelTest : public testing::MainWidgetTest {
 protected:
  // The base set-up runs first, so the recorders installed here are the ones in force during the
  // test.
  void SetUp() override {
    MainWidgetTest::SetUp();
    auto& hooks = MainScreenHooks::shared();
    hooks.trackFuncUsing = [this](const std::string& func, const std::string& action) {
      // A record such as ("StorageTab", "ClickTab") is stored as "StorageTab/ClickTab", so one
      // string comparison checks both parts.
      tracked_.push_back(func + "/" + action);
    };
    hooks.switchToStorageClean = [this] { switches_.push_back("storage"); };
    hooks.switchToMemBoost = [this] { switches_.push_back("memory"); };
  }

  // The panel reads the switch once, while it is being created, so this must be called before the
  // panel is made.
  void setSwitch(bool on) {
    MainScreenHooks::shared().isShowClearModule = [on] { return on; };
  }

  // The memory-boost screen's bar: its own tab disabled.
  std::shared_ptr<BottomTabPanel> memoryScreenPanel() {
    return BottomTabPanel::create(kFrame, true, false);
  }

  std::vector<std::string> tracked_;
  std::vector<std::string> switches_;
};

TEST_F(BottomTabPanelTest, BuildsBothTabsOverTheBackground) {
  auto panel = memoryScreenPanel();
  // The count is asserted because the next line indexes into the list. The three are the
  // background and the two tabs.
  ASSERT_EQ(panel->subviews().size(), 3u);
  auto background = std::dynamic_pointer_cast<ImageView>(panel->subviews()[0]);
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(background->frame(), (Rect{{0, -2}, {320, 50}}));
  EXPECT_TRUE(testing::isImage(background->image(), "tabbarbg.png"));

  const auto storage = panel->switchToStorageTabButton();
  const auto memory = panel->switchToMemTabButton();
  EXPECT_EQ(storage->frame(), (Rect{{0, 0}, {100, 48}}));
  EXPECT_EQ(memory->frame(), (Rect{{220, 0}, {100, 48}}));
  for (const auto& tab : {storage, memory}) {
    // From the height of 48: the icon starts at 48 - 42 = 6 and the title at 48 - 16.5 = 31.5. The
    // width of 100 is the tab's, though the rows are passed with a width of 0.
    EXPECT_EQ(tab->iconView()->frame(), (Rect{{0, 6}, {100, 25}}));
    EXPECT_EQ(tab->textLabel()->frame(), (Rect{{0, 31.5}, {100, 14}}));
  }
  EXPECT_EQ(storage->textLabel()->text(),
            platform::Bundle::main().localizedString("storageClean_title"));
  EXPECT_EQ(memory->textLabel()->text(),
            platform::Bundle::main().localizedString("newMemoeyCleaning_Titile"));

  // The other screen's tab is enabled and normal; the current one disabled and selected.
  EXPECT_TRUE(storage->isEnabled());
  EXPECT_TRUE(testing::isImage(storage->iconView()->image(), "storageCleanTabUnselected.png"));
  EXPECT_EQ(storage->textLabel()->textColor(), kTabGrey);
  EXPECT_FALSE(memory->isEnabled());
  EXPECT_TRUE(testing::isImage(memory->iconView()->image(), "memBoostTabSelected.png"));
  EXPECT_EQ(memory->textLabel()->textColor(), kTabGreen);

  // Badges are made hidden; only the memory tab has the colour-transition layers.
  EXPECT_TRUE(storage->badgeView()->isHidden());
  EXPECT_TRUE(testing::isImage(storage->badgeView()->image(), "bubbleround.png"));
  // The dot is 55 points right of the icon's left edge, and the bubble checked below is 53; both
  // share the icon's top at 6.
  EXPECT_EQ(storage->badgeView()->frame(), (Rect{{55, 6}, {12, 12}}));
  EXPECT_TRUE(memory->badgeView()->isHidden());
  EXPECT_TRUE(testing::isImage(memory->badgeView()->image(), "bubble.png"));
  EXPECT_EQ(memory->badgeView()->frame(), (Rect{{53, 6}, {23, 18}}));
  EXPECT_EQ(memory->badgeLabel()->text(), "40%");
  EXPECT_EQ(storage->iconViewBg(), nullptr);
  EXPECT_NE(memory->iconViewBg(), nullptr);
}

TEST_F(BottomTabPanelTest, StorageScreenSelectsItsOwnTab) {
  // The flags are reversed, so here the storage tab is the disabled one. The panel is a point
  // taller, which moves the icon down to 49 - 42 = 7.
  auto panel = BottomTabPanel::create(Rect{{0, 431}, {320, 49}}, false, true);
  const auto storage = panel->switchToStorageTabButton();
  EXPECT_TRUE(testing::isImage(storage->iconView()->image(), "storageCleanTabSelected.png"));
  EXPECT_EQ(storage->textLabel()->textColor(), kTabBlue);
  EXPECT_EQ(storage->iconView()->frame(), (Rect{{0, 7}, {100, 25}}));
  EXPECT_TRUE(testing::isImage(panel->switchToMemTabButton()->iconView()->image(),
                               "memBoostTabUnselected.png"));
}

TEST_F(BottomTabPanelTest, ModuleOffLeavesAnEmptyPanelThatStillListens) {
  setSwitch(false);
  auto panel = memoryScreenPanel();
  EXPECT_TRUE(panel->subviews().empty());
  EXPECT_EQ(panel->switchToStorageTabButton(), nullptr);
  EXPECT_EQ(panel->switchToMemTabButton(), nullptr);
  // With no tabs to change, the handlers have to get by on null pointers, as do the two direct
  // calls after them.
  post("memory_showBadge", percentage("90"));
  post("storage_showBadge");
  post("memory_hideBadge");
  post("storage_hideBadge");
  panel->setStorageEnabled(false);
  panel->turnRed(true, 1);
  // Showing is recorded without any tab, and hiding is not recorded at all, so four notifications
  // leave two entries in the order they were posted.
  EXPECT_EQ(tracked_, (std::vector<std::string>{"MemoryRedBadge/RedBadgeShow",
                                                "StorageRedBadge/RedBadgeShow"}));
}

// Show, hide and show again, on both tabs: the badge fades out into the icon's corner and comes
// back at full opacity in the 27 x 17 frame.
TEST_F(BottomTabPanelTest, BadgesShowHideAndShowAgain) {
  // The two kinds of badge differ in their first frame and text, but go through the same steps.
  struct Case {
    const char* tab;
    const char* show;
    const char* hide;
    platform::Value userInfo;
    const char* firstText;
    Rect firstFrame;
  };
  const Case cases[] = {
      {"memory", "memory_showBadge", "memory_hideBadge", percentage("85"), "85%",
       Rect{{53, 6}, {23, 18}}},
      {"storage", "storage_showBadge", "storage_hideBadge", {}, "", Rect{{55, 6}, {12, 12}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tab);
    // A new panel per case gives the badge its first frame again; after one fade it would come
    // back in the larger one.
    auto panel = memoryScreenPanel();
    const auto tab = std::string(c.tab) == "memory" ? panel->switchToMemTabButton()
                                                    : panel->switchToStorageTabButton();
    const auto badge = tab->badgeView();

    post(c.show, c.userInfo);
    EXPECT_FALSE(badge->isHidden());
    EXPECT_EQ(badge->alpha(), 1);
    EXPECT_EQ(badge->frame(), c.firstFrame);
    EXPECT_EQ(tab->badgeLabel()->text(), c.firstText);

    // The time runs on from one case to the next, so the checks count from the moment of this
    // hide.
    const double hideAt = elapsed();
    post(c.hide);
    // The views take their final values as soon as the fade is started; what is drawn follows over
    // the next second.
    EXPECT_EQ(badge->alpha(), 0);
    // The icon is at (0, 6), so the badge ends at (0 + 66, 6 + 8) with no size.
    EXPECT_EQ(badge->frame(), (Rect{{66, 14}, {0, 0}}));
    EXPECT_EQ(tab->badgeLabel()->frame(), (Rect{{0, 0}, {0, 0}}));
    // The hidden flag tells whether the fade is over: still unset at 0.9 seconds and set just
    // after 1.
    runTo(hideAt + 0.9);
    EXPECT_FALSE(badge->isHidden()) << "still fading";
    runTo(hideAt + 1.01);
    EXPECT_TRUE(badge->isHidden());

    // Shown again without a text: the earlier text stays.
    post(c.show);
    EXPECT_FALSE(badge->isHidden());
    EXPECT_EQ(badge->alpha(), 1);
    EXPECT_EQ(badge->frame(), (Rect{{53, 6}, {27, 17}}));
    EXPECT_EQ(tab->badgeLabel()->frame(), (Rect{{0, 0}, {23, 15}}));
    EXPECT_EQ(tab->badgeLabel()->text(), c.firstText);
  }
  // Each tab was shown twice, and the hides add nothing. An extra storage entry would mean that
  // the first case's panel was still reacting after its release.
  EXPECT_EQ(tracked_, (std::vector<std::string>{
                          "MemoryRedBadge/RedBadgeShow", "MemoryRedBadge/RedBadgeShow",
                          "StorageRedBadge/RedBadgeShow", "StorageRedBadge/RedBadgeShow"}));
}

// Red pixels drawn where the memory tab's badge stands, at one pixel per point.
int redPixelsOfMemoryBadge(BottomTabPanel& panel) {
  auto image = platform::ui::Renderer::snapshot(panel, 1);
  int red = 0;
  // The memory tab starts at x 220 and its badge 53 further on, at 273. The area of 27 x 18 pixels
  // holds both the first bubble of 23 x 18 and the later one of 27 x 17.
  for (int y = 6; y < 24; ++y) {
    for (int x = 273; x < 300; ++x) {
      const platform::ui::Rgba8 p = image->pixelAt(x, y);
      // Counts nearly opaque pixels in which red clearly outweighs green and blue, so white digits
      // and soft edges are left out.
      if (p.a > 200 && p.r > 180 && p.g < 120 && p.b < 120) ++red;
    }
  }
  return red;
}

TEST_F(BottomTabPanelTest, ShownBadgeIsDrawnAndAFadedOneIsNot) {
  if (std::getenv("TIDORA_BUNDLE") == nullptr) GTEST_SKIP() << "needs the app bundle's images";
  auto panel = memoryScreenPanel();
  // Nothing else in this area may count as red, or the comparisons below would say little about
  // the badge.
  EXPECT_EQ(redPixelsOfMemoryBadge(*panel), 0);
  post("memory_showBadge", percentage("85"));
  // The area has 27 x 18 = 486 pixels, so a bit under a third of them must be red. That leaves
  // room for the digits and the rounded shape.
  EXPECT_GT(redPixelsOfMemoryBadge(*panel), 150);
  post("memory_hideBadge");
  runTo(1.01);
  EXPECT_EQ(redPixelsOfMemoryBadge(*panel), 0);
  // Drawing it again proves that the size and opacity lost in the fade were restored, not just the
  // hidden flag.
  post("memory_showBadge");
  EXPECT_GT(redPixelsOfMemoryBadge(*panel), 150);
}

// A badge sits on its icon's upper right corner: the icon stays mostly in view under it, on both
// tabs (the memory tab's percentage bubble and the storage tab's dot): no more than 15% of it
// under the badge.
TEST_F(BottomTabPanelTest, ABadgeLeavesItsIconMostlyInView) {
  if (std::getenv("TIDORA_BUNDLE") == nullptr) GTEST_SKIP() << "needs the app bundle's images";
  auto panel = memoryScreenPanel();
  post("memory_showBadge", percentage("86"));
  post("storage_showBadge");
  // Two pixels per point give finer outlines, and the offsets between the views have to be scaled
  // to match.
  constexpr double kScale = 2;
  for (const auto& tab : {panel->switchToMemTabButton(), panel->switchToStorageTabButton()}) {
    SCOPED_TRACE(tab == panel->switchToMemTabButton() ? "memory tab" : "storage tab");
    const auto& iconView = *tab->iconView();
    const auto& badgeView = *tab->badgeView();
    ASSERT_FALSE(badgeView.isHidden());
    // The icon and the badge are drawn separately, so the icon's pixels under the badge can still
    // be counted. The casts are there because the snapshot takes a view that is not const.
    const auto icon = platform::ui::Renderer::snapshot(const_cast<ImageView&>(iconView), kScale);
    const auto badge = platform::ui::Renderer::snapshot(const_cast<ImageView&>(badgeView), kScale);
    ASSERT_TRUE(icon && badge);
    // Where the badge's pixels fall on the icon's.
    const int dx = static_cast<int>(
        std::lround((badgeView.frame().minX() - iconView.frame().minX()) * kScale));
    // Rounding before the cast keeps a value just below a whole number from losing a pixel. For
    // the memory tab the offsets are 53 x 2 = 106 across and 0 down.
    const int dy = static_cast<int>(
        std::lround((badgeView.frame().minY() - iconView.frame().minY()) * kScale));
    int painted = 0;
    int covered = 0;
    for (int y = 0; y < icon->pixelHeight(); ++y) {
      for (int x = 0; x < icon->pixelWidth(); ++x) {
        // The view is wider than the picture in it, so mostly transparent pixels are left out;
        // counting them would make the covered share look smaller.
        if (icon->pixelAt(x, y).a < 128) continue;
        ++painted;
        // With the offset of 106, the icon's pixel at x 110 lies under the badge's pixel at x 4. A
        // negative result is left of or above the badge.
        const int bx = x - dx;
        const int by = y - dy;
        // The range checks come first, so that pixelAt is not asked for a pixel outside the
        // badge's image.
        if (bx >= 0 && by >= 0 && bx < badge->pixelWidth() && by < badge->pixelHeight() &&
            badge->pixelAt(bx, by).a >= 128) {
          ++covered;
        }
      }
    }
    // An icon drawn empty would otherwise lead to a division by zero below.
    ASSERT_GT(painted, 0);
    EXPECT_LE(static_cast<double>(covered) / painted, 0.15)
        << covered << " of the icon's " << painted << " pixels under the badge";
  }
}

TEST_F(BottomTabPanelTest, BadgeShownAgainDuringItsFadeStaysShown) {
  auto panel = memoryScreenPanel();
  const auto badge = panel->switchToMemTabButton()->badgeView();
  post("memory_showBadge", percentage("85"));
  post("memory_hideBadge");
  // Halfway through the fade the badge is not yet marked hidden, but its frame is already empty
  // and its opacity already 0.
  runTo(0.5);
  // This is the badge's third change, while the running fade belongs to the second, so the end of
  // that fade must leave the badge alone.
  post("memory_showBadge", percentage("88"));
  // Reads the opacity being drawn. The view's own alpha would be 1 even if the old fade were still
  // running on screen.
  EXPECT_EQ(platform::ui::presentationAlpha(*badge), 1) << "the fade stops at once";
  // Goes well past the moment at which the fade would have ended and hidden the badge.
  runTo(2);
  EXPECT_FALSE(badge->isHidden());
  EXPECT_EQ(badge->alpha(), 1);
  EXPECT_EQ(badge->frame(), (Rect{{53, 6}, {27, 17}}));
  EXPECT_EQ(panel->switchToMemTabButton()->badgeLabel()->text(), "88%");
}

TEST_F(BottomTabPanelTest, HidingAHiddenBadgeChangesNothing) {
  auto panel = memoryScreenPanel();
  const auto badge = panel->switchToMemTabButton()->badgeView();
  const Rect frame = badge->frame();
  post("memory_hideBadge");
  EXPECT_TRUE(badge->isHidden());
  EXPECT_EQ(badge->frame(), frame);
  // No animation may be started for a badge that is out of sight. A fade would also have emptied
  // the frame compared above.
  EXPECT_EQ(badge->layer().animationKeys().size(), 0u);
  runTo(2);
  EXPECT_TRUE(badge->isHidden());
}

TEST_F(BottomTabPanelTest, EveryPanelFollowsTheBadges) {
  auto memoryBar = memoryScreenPanel();
  // The panels stand for the bars of the two screens, with opposite tabs disabled and different
  // heights. One notification has to reach both.
  auto storageBar = BottomTabPanel::create(Rect{{0, 431}, {320, 49}}, false, true);
  post("memory_showBadge", percentage("92"));
  for (const auto& panel : {memoryBar, storageBar}) {
    EXPECT_FALSE(panel->switchToMemTabButton()->badgeView()->isHidden());
    EXPECT_EQ(panel->switchToMemTabButton()->badgeLabel()->text(), "92%");
  }
}

TEST_F(BottomTabPanelTest, MemoryBadgeTextFromThePercentage) {
  // The last three cases yield no usable percentage, so the bubble keeps the "40%" it was built
  // with.
  struct Case {
    const char* name;
    platform::Value userInfo;
    const char* shown;
  };
  const Case cases[] = {
      {"decimal text", percentage("92"), "92%"},
      {"whole number", platform::Value::Dictionary{{"percentage", int64_t{77}}}, "77%"},
      {"no user info", {}, "40%"},
      {"empty text", percentage(""), "40%"},
      {"not a number", platform::Value::Dictionary{{"percentage", true}}, "40%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new panel resets the text to "40%"; with a shared one, the cases that keep the text would
    // show the number of the case before.
    auto panel = memoryScreenPanel();
    post("memory_showBadge", c.userInfo);
    EXPECT_FALSE(panel->switchToMemTabButton()->badgeView()->isHidden());
    EXPECT_EQ(panel->switchToMemTabButton()->badgeLabel()->text(), c.shown);
  }
}

TEST_F(BottomTabPanelTest, BadgePostedOffTheMainThreadChangesViewsOnTheMainThread) {
  auto panel = memoryScreenPanel();
  const auto badge = panel->switchToMemTabButton()->badgeView();
  std::thread poster([] { post("memory_showBadge", percentage("81")); });
  poster.join();
  // The post has returned by now, but its task waits for the main loop, so the badge must be
  // unchanged. A change made directly on the posting thread would fail here.
  EXPECT_TRUE(badge->isHidden());
  // Lets the main loop run the waiting task and stops as soon as the badge is shown; the limit
  // keeps a lost task from hanging the test.
  platform::RunLoop::main().runUntil([&badge] { return !badge->isHidden(); }, 1);
  EXPECT_FALSE(badge->isHidden());
  EXPECT_EQ(panel->switchToMemTabButton()->badgeLabel()->text(), "81%");
}

TEST_F(BottomTabPanelTest, EnabledTabSwitchesTheScreenAndTheCurrentOneDoesNotReact) {
  auto panel = memoryScreenPanel();
  const auto storage = panel->switchToStorageTabButton();
  const auto memory = panel->switchToMemTabButton();
  // A touch reaches the enabled tab; the disabled one lets it pass.
  EXPECT_EQ(panel->hitTest({50, 24}), storage);
  EXPECT_NE(panel->hitTest({270, 24}), memory);

  storage->sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
  EXPECT_EQ(switches_, (std::vector<std::string>{"storage"}));
  EXPECT_EQ(tracked_, (std::vector<std::string>{"StorageTab/ClickTab"}));

  // Called directly because the memory tab is disabled here and would not take the touch.
  panel->switchToMemView();
  EXPECT_EQ(switches_, (std::vector<std::string>{"storage", "memory"}));
  EXPECT_EQ(tracked_.back(), "MemoryTab/ClickTab");
}

TEST_F(BottomTabPanelTest, TouchedTabShowsItsHighlightedLookUntilLifted) {
  auto window = std::make_shared<platform::ui::Window>(Rect{{0, 0}, {320, 480}});
  window->makeKeyAndVisible();
  auto panel = memoryScreenPanel();
  window->addSubview(panel);
  const auto storage = panel->switchToStorageTabButton();
  const auto memory = panel->switchToMemTabButton();

  // In the window the panel starts at y 432, so its middle row is at 456.
  ASSERT_TRUE(window->touchDown({50, 456}));
  EXPECT_TRUE(testing::isImage(storage->iconView()->image(), "storageCleanTabHighlight.png"));
  EXPECT_EQ(storage->textLabel()->textColor(), kTabGreen);
  ASSERT_TRUE(window->touchUp({50, 456}));
  // The switch hook merely records, so the tab is still enabled after the tap and returns to its
  // normal look.
  EXPECT_TRUE(testing::isImage(storage->iconView()->image(), "storageCleanTabUnselected.png"));
  EXPECT_EQ(storage->textLabel()->textColor(), kTabGrey);
  // One press and release must switch the screen exactly once.
  EXPECT_EQ(switches_, (std::vector<std::string>{"storage"}));

  // The current screen's tab keeps its selected look and switches nothing.
  window->tap({270, 456});
  EXPECT_TRUE(testing::isImage(memory->iconView()->image(), "memBoostTabSelected.png"));
  EXPECT_EQ(switches_, (std::vector<std::string>{"storage"}));
}

TEST_F(BottomTabPanelTest, LockedTabKeepsTheNormalLook) {
  auto panel = memoryScreenPanel();
  panel->setStorageEnabled(false);
  const auto storage = panel->switchToStorageTabButton();
  EXPECT_FALSE(storage->isEnabled());
  // Disabling alone would have given the selected picture; the reset that follows it in the panel
  // brings back the normal one.
  EXPECT_TRUE(testing::isImage(storage->iconView()->image(), "storageCleanTabUnselected.png"));
  EXPECT_EQ(storage->textLabel()->textColor(), kTabGrey);
  EXPECT_NE(panel->hitTest({50, 24}), storage);

  panel->setStorageEnabled(true);
  // Checked after unlocking as well, so a lock that could not be undone would fail.
  EXPECT_EQ(panel->hitTest({50, 24}), storage);
  // The current screen's tab, unlocked by the screen, also shows as normal.
  panel->setMemBoostEnabled(true);
  EXPECT_TRUE(testing::isImage(panel->switchToMemTabButton()->iconView()->image(),
                               "memBoostTabUnselected.png"));
}

TEST_F(BottomTabPanelTest, MemoryTabTurnsOrangeBehindItsGreenLook) {
  auto panel = memoryScreenPanel();
  const auto memory = panel->switchToMemTabButton();
  panel->turnYellow(true, 1.0);
  EXPECT_TRUE(testing::isImage(memory->iconView()->image(), "memBoostTabSelected.png"));
  // The name is the prefix "orange" put straight before the selected image's name, which is how
  // the tab finds its coloured pictures.
  EXPECT_TRUE(testing::isImage(memory->iconViewBg()->image(), "orangememBoostTabSelected.png"));
  // The texts must match, or the title would appear to change its wording as the front one fades
  // out.
  EXPECT_EQ(memory->textLabelBg()->text(), memory->textLabel()->text());
  EXPECT_EQ(memory->textLabelBg()->textColor(), Color::rgb(246, 142, 18));
  // The opacities already hold their final values when the call returns, so no time has to pass
  // before this check.
  EXPECT_EQ(memory->iconView()->alpha(), 0);
  EXPECT_EQ(memory->textLabel()->alpha(), 0);
  EXPECT_EQ(memory->textLabel()->textColor(), kTabGreen) << "the title's colour stays";
  runTo(1.01);

  panel->turnYellow(false, 1.0);
  EXPECT_EQ(memory->iconView()->alpha(), 1);
  EXPECT_EQ(memory->textLabel()->alpha(), 1);
}

TEST_F(BottomTabPanelTest, MemoryTabFadesThroughToRedAndBack) {
  struct Case {
    const char* name;
    double seconds;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Zero, negative and undefined times must still reach the final look. A fade that never ended
  // would leave the tab transparent and in the old colour.
  const Case cases[] = {{"one second", 1.0}, {"no time", 0}, {"negative", -2}, {"not a time", nan}};
  const Color red = Color::rgb(246, 77, 18);
  const Color green = Color::rgb(6, 134, 73);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto panel = memoryScreenPanel();
    const auto memory = panel->switchToMemTabButton();
    const double start = elapsed();
    panel->turnRed(true, c.seconds);
    // Even with no time the swap must not have happened when turnRed returns, since the change
    // belongs to the end of the first half.
    EXPECT_TRUE(testing::isImage(memory->iconView()->image(), "memBoostTabSelected.png"));
    EXPECT_EQ(memory->textLabel()->textColor(), green);
    EXPECT_TRUE(testing::isImage(memory->iconViewBg()->image(), "orangememBoostTabSelected.png"));
    // With one second the swap is due at 0.5, so 0.6 is just after it, and the unusual times must
    // be done by then too.
    runTo(start + 0.6);
    EXPECT_TRUE(testing::isImage(memory->iconView()->image(), "redmemBoostTabSelected.png"));
    EXPECT_EQ(memory->textLabel()->textColor(), red);
    // The fade back in has started, so the view already holds its final opacity of 1 even if the
    // drawing is still catching up.
    EXPECT_EQ(memory->iconView()->alpha(), 1);
    runTo(start + 1.1);

    panel->turnRed(false, c.seconds);
    EXPECT_TRUE(testing::isImage(memory->iconView()->image(), "redmemBoostTabSelected.png"));
    // The way back began at 1.1, so its swap is due at 1.6 at the latest.
    runTo(start + 1.7);
    EXPECT_TRUE(testing::isImage(memory->iconView()->image(), "memBoostTabSelected.png"));
    EXPECT_EQ(memory->textLabel()->textColor(), green);
    EXPECT_EQ(memory->textLabel()->alpha(), 1);
    // Goes past the end of the last fade, due at 2.1, so that nothing is left running when the
    // next case begins.
    runTo(start + 2.2);
  }
}

}  // namespace
}  // namespace tidora
