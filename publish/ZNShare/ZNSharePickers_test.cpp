// The share pickers: where each lays its panel and items on the two screen heights, the show and
// hide states (a cancel while sliding in, a second tap during the hide, the mask), the menu's
// indexes, the full-screen panel's light, and the registry of pickers.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationNotifications.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Window.h"
#include "publish/ZNShare/ZNShareItemButton.h"
#include "publish/ZNShare/ZNShareMenuSelectUI.h"
#include "publish/ZNShare/ZNSharePanelSelectUI.h"
#include "publish/ZNShare/ZNSharePopSelectUI.h"
#include "publish/ZNShare/ZNShareUIManager.h"

namespace tidora {
namespace {

using platform::ui::Rect;
using platform::ui::View;

// Names and titles count from 0, so the second item is "op1" with the title "Item 1". The returned
// list owns the items, and a test that expects an item back from a tap must keep the list until
// then.
ZNShareItemList pickerItems(size_t count) {
  ZNShareItemList items;
  for (size_t i = 0; i < count; ++i) {
    items.push_back(ZNShareItem::itemWithOpName("op" + std::to_string(i), "Item " + std::to_string(i),
                                                nullptr, false, nullptr));
  }
  return items;
}

// Every item button (57 x 57 or the title's 300 x 50) under `view`, in tree order.
void collectItemButtons(const View& view, std::vector<std::shared_ptr<ZNShareItemButton>>& out) {
  // Appends to `out` without clearing it. A button comes before its own descendants and siblings
  // keep their subview order, so the result follows the items as long as the cells were added in
  // that order.
  for (const auto& child : view.subviews()) {
    if (auto button = std::dynamic_pointer_cast<ZNShareItemButton>(child)) out.push_back(button);
    collectItemButtons(*child, out);
  }
}

// Each cell holds two buttons that carry the item, the picture's and the title's. Keeping the
// 57-point ones leaves one per item, so index i here matches index i of the item list.
std::vector<std::shared_ptr<ZNShareItemButton>> iconButtons(const View& panel) {
  std::vector<std::shared_ptr<ZNShareItemButton>> all;
  collectItemButtons(panel, all);
  std::vector<std::shared_ptr<ZNShareItemButton>> icons;
  for (const auto& button : all) {
    if (button->frame().size.width == 57) icons.push_back(button);
  }
  return icons;
}

// Compares exactly, without a tolerance, and uses EXPECT rather than ASSERT, so one run reports
// each wrong edge. `what` tells apart the several rectangles a test checks.
void expectRect(const Rect& actual, const Rect& expected, const char* what) {
  EXPECT_EQ(actual.origin.x, expected.origin.x) << what;
  EXPECT_EQ(actual.origin.y, expected.origin.y) << what;
  EXPECT_EQ(actual.size.width, expected.size.width) << what;
  EXPECT_EQ(actual.size.height, expected.size.height) << what;
}

// What the pickers hand back.
struct Picks {
  // In order of delivery. A cancel is recorded too, as an entry with a null item, so the size
  // counts answers and not just picks.
  std::vector<std::pair<std::shared_ptr<ZNShareItem>, ZNShareSelectTag>> calls;
  ZNShareSelectCallback callback() {
    // Captures `this`, so a Picks must stay where it is and outlive the last call a picker may
    // make. The tests declare it before the picker for that reason.
    return [this](const std::shared_ptr<ZNShareItem>& item, const ZNShareSelectTag& tag) {
      calls.emplace_back(item, tag);
    };
  }
};

// Gives each test a reset application, a visible 568-point-high window and a virtual clock. A show
// or hide reaches its end when the test runs the main loop, so the state right after a tap can be
// checked before calling runFor.
class SharePickerTest : public ::testing::Test {
 protected:
  SharePickerTest() {
    platform::ui::Application::shared().reset();
    useScreen(568);
    // A starting hide posts this notification to bring the share button back, so the counter tells
    // how many hides began, whether or not they have finished.
    hideCount_ = platform::NotificationCenter::defaultCenter().addObserver(
        kShowChargeShareButtonNotification, nullptr,
        [this](const platform::Notification&) { ++hideNotices; });
  }
  ~SharePickerTest() override {
    // The window is released first, then the loop lets running animations finish while the
    // application and the test's device profile are still in place. Resetting these earlier would
    // let late picker clean-up run against another state.
    window.reset();
    // Animations hold their pickers until they end; the pickers then take their views away.
    platform::RunLoop::main().runFor(60);
    platform::ui::Application::shared().reset();
    platform::DeviceProfile::setCurrent(savedProfile_);
  }

  // May be called again within a test: it puts a new window of the given height in place of the
  // old one. Call it before creating a picker, which is laid out for the screen and the window it
  // is given.
  void useScreen(double height) {
    // Starts from the saved profile, not the current one, so repeated calls don't build on each
    // other. Just the height changes; the window's width of 320 is fixed here.
    platform::DeviceProfile profile = savedProfile_;
    profile.screenHeight = height;
    platform::DeviceProfile::setCurrent(profile);
    window = std::make_shared<platform::ui::Window>(Rect::make(0, 0, 320, height));
    window->makeKeyAndVisible();
  }

  static void runFor(double seconds) { platform::RunLoop::main().runFor(seconds); }

  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_{1700000000.0};
  // Initialised before the constructor's body runs, which already needs it through useScreen. The
  // destructor restores it so that a changed height doesn't leak into later tests.
  const platform::DeviceProfile savedProfile_ = platform::DeviceProfile::current();
  std::shared_ptr<platform::ui::Window> window;
  int hideNotices = 0;
  platform::ObserverToken hideCount_;
};

// ---- Positions ----

struct PositionCase {
  const char* what;
  // 1 and 2 are also the registry's numbers for the panel and the pop-up. 3 belongs to this table
  // alone: the panel picker serves both panels, through select for the half screen and selectEX
  // for the full one.
  int type;  // 1 half-screen panel, 2 pop-up, 3 full-screen panel
  double screenHeight;
  size_t count;
  Rect container;
  Rect panel;      // once shown, in the container
  Rect lastItem;   // the last item's cell, in the panel
  double titleY;   // the item titles' top, in their cells
};

TEST_F(SharePickerTest, EachPickerStandsWhereItsScreenAndItemCountPutIt) {
  // Items fill rows of three. In the pop-up, item 3 stands at x = 10 + 2 * 102 = 214, and item 4
  // starts row two at y = 22 + 73 = 95. The half panel grows by 102 a row and stays at the bottom:
  // 7 items take three rows, 199 + 2 * 102 = 403 high, so its container starts at 480 - 403 = 77
  // and its last cell at 44 + 2 * 102 = 248.
  const PositionCase cases[] = {
      {"pop-up, 4 items, 568", 2, 568, 4, Rect::make(0, 0, 320, 568), Rect::make(0, 385, 320, 183),
       Rect::make(10, 95, 102, 73), 55},
      {"pop-up, 3 items, 480", 2, 480, 3, Rect::make(0, 0, 320, 480), Rect::make(0, 297, 320, 183),
       Rect::make(214, 22, 102, 73), 55},
      {"pop-up, no items, 480", 2, 480, 0, Rect::make(0, 0, 320, 480),
       Rect::make(0, 297, 320, 183), Rect{}, 0},
      {"half panel, 3 items, 568", 1, 568, 3, Rect::make(0, 369, 320, 199),
       Rect::make(0, 0, 320, 199), Rect::make(204, 44, 102, 102), 62},
      {"half panel, 7 items, 480", 1, 480, 7, Rect::make(0, 77, 320, 403),
       Rect::make(0, 0, 320, 403), Rect::make(0, 248, 102, 102), 62},
      {"full panel, 7 items, 568", 3, 568, 7, Rect::make(0, 0, 320, 568),
       Rect::make(0, 0, 320, 568), Rect::make(0, 572, 102, 102), 62},
      {"full panel, 4 items, 480: one point taller, short rows", 3, 480, 4,
       Rect::make(0, 0, 320, 481), Rect::make(0, 0, 320, 481), Rect::make(0, 403, 102, 73), 50},
  };
  for (const PositionCase& c : cases) {
    SCOPED_TRACE(c.what);
    useScreen(c.screenHeight);
    // Has to live through the checks below: the buttons don't keep their items alive, and item()
    // is compared with this list.
    const ZNShareItemList items = pickerItems(c.count);
    // The picker is a local of its branch and takes its container off the window when it goes.
    // These pointers keep the views readable for the checks after the branch.
    std::shared_ptr<View> container;
    std::shared_ptr<View> panel;
    if (c.type == 2) {
      auto pop = ZNSharePopSelectUI::create();
      pop->selectEX(items, window, ZNShareData{}, {}, nullptr);
      // One second outlasts the show, so the frames read below are the final ones and not those
      // the slide starts from.
      runFor(1);
      ASSERT_TRUE(pop->shown());
      container = pop->framePanel();
      panel = ZNSharePopSelectUI::classPanelView();
      const auto cancel = ZNSharePopSelectUI::classCancelButton();
      // In the panel's coordinates, hence the same on both screen heights. It is centred: 46 + 228
      // + 46 = 320.
      expectRect(cancel->frame(), Rect::make(46, 117, 228, 46), "cancel button");
      EXPECT_EQ(cancel->superview(), panel);
    } else {
      auto panelUI = ZNSharePanelSelectUI::create();
      if (c.type == 1) {
        panelUI->select(items, window, {}, nullptr);
      } else {
        panelUI->selectEX(items, window, ZNShareData{}, {}, nullptr);
      }
      runFor(1);
      ASSERT_TRUE(panelUI->shown());
      container = panelUI->framePanel();
      panel = ZNSharePanelSelectUI::classPanelView();
    }
    ASSERT_TRUE(container && panel);
    expectRect(container->frame(), c.container, "container");
    expectRect(panel->frame(), c.panel, "panel");
    EXPECT_EQ(panel->superview(), container);
    const auto icons = iconButtons(*panel);
    // Must stop the test on a mismatch, since the loop below indexes `items` by the icons'
    // positions.
    ASSERT_EQ(icons.size(), c.count);
    for (size_t i = 0; i < icons.size(); ++i) {
      EXPECT_EQ(icons[i]->item(), items[i]) << "items keep their order";
    }
    // Without items there is no last cell, and back() on an empty vector is undefined.
    if (c.count == 0) continue;
    const auto cell = icons.back()->superview();
    expectRect(cell->frame(), c.lastItem, "last item");
    std::shared_ptr<View> title;
    for (const auto& child : cell->subviews()) {
      if (std::dynamic_pointer_cast<platform::ui::Label>(child)) title = child;
    }
    ASSERT_TRUE(title);
    EXPECT_EQ(title->frame().origin.y, c.titleY);
    // For a 102-point cell this is (102 - 57) / 2 = 22.5, which a double holds exactly, so the
    // strict comparison is sound.
    EXPECT_EQ(icons.back()->frame().origin.x, (cell->frame().size.width - 57) / 2);
  }
}

// ---- States ----

TEST_F(SharePickerTest, AMaskTapWhileSlidingInAnswersAtOnceWithoutAHide) {
  // Declared outside the inner block because the show goes on, and ends, after the block has let
  // go of the picker.
  Picks picks;
  auto tag = std::make_shared<int>(7);
  {
    auto pop = ZNSharePopSelectUI::create();
    pop->selectEX(pickerItems(3), window, ZNShareData{}, picks.callback(), tag);
    // The show is running but `shown_` is still false, so mayHide() refuses a hide. The tap below
    // can therefore only deliver its cancel.
    EXPECT_TRUE(pop->animationExecution());
    const auto mask = pop->framePanelMask();
    ASSERT_TRUE(mask);
    // The property already has its final value while the fade is still running.
    EXPECT_EQ(mask->alpha(), 0.5);
    expectRect(mask->frame(), Rect::make(0, 0, 320, 568), "mask");
    mask->sendActionsForControlEvents(platform::ui::kControlEventTouchDown);
    ASSERT_EQ(picks.calls.size(), 1u);
    EXPECT_EQ(picks.calls[0].first, nullptr);
    EXPECT_EQ(picks.calls[0].second, tag);
    EXPECT_EQ(hideNotices, 0) << "no hide while the show runs";
    // The pick takes the callback and tag out of the picker even though no hide starts, which is
    // why the end of the show has nothing left to deliver.
    EXPECT_FALSE(pop->callback());
    EXPECT_FALSE(pop->tag());
  }
  // The share lets go of its picker; the show still ends, then the views go with the picker.
  runFor(1);
  EXPECT_EQ(picks.calls.size(), 1u);
  // Both the mask and the container have left the window.
  EXPECT_EQ(window->subviews().size(), 0u);
  EXPECT_FALSE(ZNSharePopSelectUI::classPanelView());
}

TEST_F(SharePickerTest, ASecondTapDuringTheHideDeliversNothingMore) {
  Picks picks;
  auto pop = ZNSharePopSelectUI::create();
  const ZNShareItemList items = pickerItems(3);
  pop->selectEX(items, window, ZNShareData{}, picks.callback(), nullptr);
  runFor(1);
  ASSERT_TRUE(pop->shown());
  EXPECT_FALSE(pop->animationExecution());

  const auto icons = iconButtons(*ZNSharePopSelectUI::classPanelView());
  icons[1]->sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
  // No loop has run since the tap: the callback is called within the tap itself, while the hide is
  // still under way.
  ASSERT_EQ(picks.calls.size(), 1u);
  EXPECT_EQ(picks.calls[0].first, items[1]);
  EXPECT_EQ(hideNotices, 1);
  EXPECT_TRUE(pop->animationExecution());

  // Two things stop these taps: the callback was taken out by the first pick, and mayHide() is
  // false during the animation, so neither a second answer nor a second hide notice appears.
  ZNSharePopSelectUI::classCancelButton()->sendActionsForControlEvents(
      platform::ui::kControlEventTouchUpInside);
  icons[0]->sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
  EXPECT_EQ(picks.calls.size(), 1u);
  EXPECT_EQ(hideNotices, 1);

  runFor(1);
  EXPECT_FALSE(pop->shown());
  EXPECT_FALSE(pop->animationExecution());
  EXPECT_TRUE(pop->framePanel()->isHidden());
  EXPECT_TRUE(pop->framePanelMask()->isHidden());
  EXPECT_EQ(pop->framePanelMask()->alpha(), 0);
  // The panel slid down by its own height, from 385 to 385 + 183 = 568, just below the screen's
  // edge.
  EXPECT_EQ(ZNSharePopSelectUI::classPanelView()->frame().origin.y, 568);
  // A hidden picker takes a new show.
  pop->selectEX(items, window, ZNShareData{}, picks.callback(), nullptr);
  EXPECT_TRUE(pop->animationExecution());
}

// Each way out of a shown picker: what it delivers, and that the hide follows.
TEST_F(SharePickerTest, EveryWayOutDeliversOnceAndHides) {
  struct ExitCase {
    const char* what;
    // Chooses selectEX (full screen) over select (half screen) for the panel picker; the pop-up
    // rows ignore it.
    bool fullPanel;
    // Each row sets one of the two taps and leaves the other null. The loop picks the kind of
    // picker by testing `popTap`.
    std::function<void(ZNSharePanelSelectUI&)> panelTap;
    std::function<void(ZNSharePopSelectUI&)> popTap;
    int expectedItem;  // -1: none
  };
  // Taps the first 300-point button in tree order, the first item's title, so its rows expect item
  // 0. If there is none it does nothing, and the check for one delivered call fails.
  const auto titleTap = [](const View& panel) {
    std::vector<std::shared_ptr<ZNShareItemButton>> all;
    collectItemButtons(panel, all);
    for (const auto& b : all) {
      if (b->frame().size.width == 300) {
        b->sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
        return;
      }
    }
  };
  const ExitCase cases[] = {
      {"pop-up title", false, nullptr,
       [&](ZNSharePopSelectUI&) { titleTap(*ZNSharePopSelectUI::classPanelView()); }, 0},
      {"pop-up mask", false, nullptr,
       [](ZNSharePopSelectUI& p) {
         // The mask answers to touch down, while the buttons answer to touch up inside; sending
         // the other event would not reach the action.
         p.framePanelMask()->sendActionsForControlEvents(platform::ui::kControlEventTouchDown);
       },
       -1},
      {"full panel light", true,
       [](ZNSharePanelSelectUI&) {
         ZNSharePanelSelectUI::classLightCancelButton()->sendActionsForControlEvents(
             platform::ui::kControlEventTouchUpInside);
       },
       nullptr, -1},
      {"full panel title", true,
       [&](ZNSharePanelSelectUI&) { titleTap(*ZNSharePanelSelectUI::classPanelView()); }, nullptr,
       0},
      {"half panel mask", false,
       [](ZNSharePanelSelectUI& p) {
         p.framePanelMask()->sendActionsForControlEvents(platform::ui::kControlEventTouchDown);
       },
       nullptr, -1},
  };
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(c.what);
    Picks picks;
    const ZNShareItemList items = pickerItems(2);
    // The fixture lives through all the rows, so the count must restart for each.
    hideNotices = 0;
    // Hides the picker's concrete type, so both branches share the checks below. The lambda also
    // holds the picker, whose views would otherwise leave the window before the hide is checked.
    std::function<bool()> hidden;
    std::shared_ptr<ZNShareSelectUI> keep;
    if (c.popTap) {
      auto pop = ZNSharePopSelectUI::create();
      pop->selectEX(items, window, ZNShareData{}, picks.callback(), nullptr);
      runFor(1);
      c.popTap(*pop);
      hidden = [pop] { return pop->framePanel()->isHidden() && !pop->shown(); };
      keep = pop;
    } else {
      auto panel = ZNSharePanelSelectUI::create();
      if (c.fullPanel) {
        panel->selectEX(items, window, ZNShareData{}, picks.callback(), nullptr);
      } else {
        panel->select(items, window, picks.callback(), nullptr);
      }
      runFor(1);
      c.panelTap(*panel);
      hidden = [panel] { return panel->framePanel()->isHidden() && !panel->shown(); };
      keep = panel;
    }
    ASSERT_EQ(picks.calls.size(), 1u);
    EXPECT_EQ(picks.calls[0].first, c.expectedItem < 0 ? nullptr : items[c.expectedItem]);
    EXPECT_EQ(hideNotices, 1);
    runFor(1);
    EXPECT_TRUE(hidden());
  }
}

TEST_F(SharePickerTest, AButtonWhoseItemIsGonePicksNothing) {
  Picks picks;
  auto pop = ZNSharePopSelectUI::create();
  ZNShareItemList items = pickerItems(1);
  pop->selectEX(items, window, ZNShareData{}, picks.callback(), nullptr);
  runFor(1);
  const auto icon = iconButtons(*ZNSharePopSelectUI::classPanelView()).at(0);
  // Drops the last owners of the item while its button is still on screen. The tap then delivers a
  // null item, which the callback can't tell from a cancel, and it still does so exactly once.
  items.clear();
  icon->sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
  ASSERT_EQ(picks.calls.size(), 1u);
  EXPECT_EQ(picks.calls[0].first, nullptr);
}

TEST_F(SharePickerTest, TheFullPanelTakesTouchesOnlyOnceFadedInAndItsLightTurns) {
  useScreen(480);
  auto panel = ZNSharePanelSelectUI::create();
  ZNShareData data;
  data.strTitle = "Headline";
  data.title = "";
  panel->selectEX(pickerItems(3), window, data, {}, nullptr);
  // Read without running the loop: selectEX has built the views by the time it returns, and just
  // the fade is pending.
  const auto panelView = ZNSharePanelSelectUI::classPanelView();
  const auto light = ZNSharePanelSelectUI::classLightView();
  ASSERT_TRUE(panelView && light);
  EXPECT_FALSE(panelView->isUserInteractionEnabled());
  EXPECT_FALSE(ZNSharePanelSelectUI::classIconCancelButton()->isUserInteractionEnabled());
  EXPECT_FALSE(ZNSharePanelSelectUI::classLightCancelButton()->isUserInteractionEnabled());
  EXPECT_EQ(panelView->alpha(), 1);
  EXPECT_FALSE(light->layer().animationForKey("cycleImage"));
  // Two steps bracket the half-second fade: at 0.4 s it is still running, at 0.4 + 0.2 = 0.6 s it
  // is over and touches and turning are on.
  runFor(0.4);
  EXPECT_FALSE(panel->shown()) << "the fade lasts half a second";
  runFor(0.2);
  EXPECT_TRUE(panel->shown());
  EXPECT_TRUE(panelView->isUserInteractionEnabled());
  EXPECT_TRUE(ZNSharePanelSelectUI::classIconCancelButton()->isUserInteractionEnabled());
  EXPECT_TRUE(light->layer().animationForKey("cycleImage"));
  // A tap on the light or the icon reaches its cancel button.
  const auto lightHit = window->hitTest(platform::ui::Point{160, 20});
  EXPECT_EQ(lightHit, ZNSharePanelSelectUI::classLightCancelButton());
  const auto iconHit = window->hitTest(platform::ui::Point{160, 140});
  EXPECT_EQ(iconHit, ZNSharePanelSelectUI::classIconCancelButton());
  EXPECT_EQ(light->frame().origin.y, 0);
  EXPECT_EQ(light->frame().origin.x, (320 - light->frame().size.width) / 2);

  // No icon and an empty title: neither an icon picture nor a title line.
  size_t labels = 0;
  for (const auto& child : panelView->subviews()) {
    if (auto image = std::dynamic_pointer_cast<platform::ui::ImageView>(child)) {
      // The icon view is known by its width of 140. The check passes both when there is no such
      // view and when it is there without a picture.
      if (image != light && image->frame().size.width == 140) {
        EXPECT_FALSE(image->image());
      }
    }
    // Looks at direct children only, so the titles inside the item cells are not counted.
    if (std::dynamic_pointer_cast<platform::ui::Label>(child)) ++labels;
  }
  EXPECT_EQ(labels, 3u) << "headline, description and the line over the items";

  // Back from the background, the light turns again.
  light->layer().removeAnimationForKey("cycleImage");
  platform::NotificationCenter::defaultCenter().post(
      platform::ui::kApplicationWillEnterForegroundNotification);
  EXPECT_TRUE(light->layer().animationForKey("cycleImage"));
}

TEST_F(SharePickerTest, TheFullPanelShowsThePayloadsTitleOnlyWithoutAnIcon) {
  auto panel = ZNSharePanelSelectUI::create();
  ZNShareData data;
  data.title = "Tidora";
  panel->selectEX(pickerItems(1), window, data, {}, nullptr);
  bool titleLine = false;
  for (const auto& child : ZNSharePanelSelectUI::classPanelView()->subviews()) {
    auto label = std::dynamic_pointer_cast<platform::ui::Label>(child);
    if (label && label->text() == "Tidora") {
      titleLine = true;
      // Centred on the 320-point width: 40 + 240 + 40.
      expectRect(label->frame(), Rect::make(40, 135, 240, 60), "title line");
    }
  }
  EXPECT_TRUE(titleLine);
}

TEST_F(SharePickerTest, PickersRaiseTheirErrorForSelectionsTheyLack) {
  // Returning normally reaches ADD_FAILURE. An exception of another type is not caught here and
  // fails the test by itself.
  const auto expectUnsupported = [](const std::function<void()>& call) {
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const ZNShareSelectUnsupported& e) {
      EXPECT_EQ(e.error.domain, "pellamq");
      EXPECT_EQ(e.error.code, -1);
      EXPECT_TRUE(e.error.userInfo.isNull());
    }
  };
  expectUnsupported([&] { ZNSharePopSelectUI::create()->select({}, window, {}, nullptr); });
  expectUnsupported(
      [&] { ZNShareMenuSelectUI::create()->selectEX({}, window, ZNShareData{}, {}, nullptr); });
  // The error comes before the picker puts a mask or container into the window.
  EXPECT_TRUE(window->subviews().empty());
}

// ---- The menu ----

TEST_F(SharePickerTest, TheMenuAnswersTheItemOfEachIndexAndNothingForCancel) {
  const ZNShareItemList items = pickerItems(3);
  // The first item, the last item and the cancel button, whose index equals the item count.
  for (int index : {0, 2, 3}) {
    SCOPED_TRACE(index);
    Picks picks;
    auto tag = std::make_shared<int>(index);
    auto menu = ZNShareMenuSelectUI::create();
    menu->select(items, window, picks.callback(), tag);
    const auto sheets = platform::ui::ActionSheet::visibleSheets();
    ASSERT_EQ(sheets.size(), 1u);
    // This copy keeps the sheet alive after it is answered, so its tag object can still be looked
    // up.
    const auto sheet = sheets[0];
    EXPECT_EQ(sheet->numberOfButtons(), 4);
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), "Item 1");
    EXPECT_EQ(sheet->actionSheetStyle(), platform::ui::ActionSheetStyle::BlackOpaque);
    EXPECT_TRUE(sheet->title().empty());
    ASSERT_TRUE(ZNShareMenuSelectUI::tagOfSheet(*sheet));
    EXPECT_EQ(ZNShareMenuSelectUI::tagOfSheet(*sheet)->items().size(), 3u);
    sheet->answer(index);
    ASSERT_EQ(picks.calls.size(), 1u);
    // The cancel index 3 is one past the last item, so it must be answered with null and not used
    // as an index.
    EXPECT_EQ(picks.calls[0].first, index < 3 ? items[index] : nullptr);
    EXPECT_EQ(picks.calls[0].second, tag);
    EXPECT_FALSE(ZNShareMenuSelectUI::tagOfSheet(*sheet)) << "the tag object goes at the click";
    EXPECT_TRUE(platform::ui::ActionSheet::visibleSheets().empty());
  }
}

// ---- The registry ----

TEST(ZNShareUIManagerTest, HoldsOnePickerPerType) {
  // No fixture is needed, as nothing is shown. A type without a picker yields null.
  const auto manager = ZNShareUIManager::createDefault();
  EXPECT_TRUE(std::dynamic_pointer_cast<ZNShareMenuSelectUI>(manager->getSelectUIByType(0)));
  EXPECT_TRUE(std::dynamic_pointer_cast<ZNSharePanelSelectUI>(manager->getSelectUIByType(1)));
  EXPECT_TRUE(std::dynamic_pointer_cast<ZNSharePopSelectUI>(manager->getSelectUIByType(2)));
  EXPECT_FALSE(manager->getSelectUIByType(3));

  const auto pop = ZNSharePopSelectUI::create();
  // Replaces the menu held under 0. The number is just a key: the manager accepts a pop-up there.
  manager->addSelectUI(pop, 0);
  EXPECT_EQ(manager->getSelectUIByType(0), pop);
  // Adding null is ignored; it neither replaces nor removes the picker in place.
  manager->addSelectUI(nullptr, 0);
  EXPECT_EQ(manager->getSelectUIByType(0), pop);
  manager->removeUIForType(0);
  EXPECT_FALSE(manager->getSelectUIByType(0));
  // Removing a type that was never registered must simply return.
  manager->removeUIForType(9);
}

}  // namespace
}  // namespace tidora
