/*
 * Tests the moving strip of apps, the single app view in it and the bar that names the current
 * step of a clean. The strip tests start rolls, stop at chosen times within the 0.7 s rhythm and
 * compare names, frames and brightness. The bar tests cover its texts, its centring and the timer
 * behind its blinking icon. Time passes through the fixture's runTo, so the moments picked lie
 * just before or after an expected change.
 */
#include "src/clean/ScanningView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/ui/Animation.h"
#include "platform/ui/TextMetrics.h"
#include "src/clean/DetectingBarView.h"
#include "src/clean/MainWidgetTestSupport.h"
#include "src/clean/ScanningAppView.h"

namespace tidora {
namespace {

using platform::ui::Rect;
using testing::isImage;

// Apps named a0, a1, ... with no icon to load.
std::vector<MBAppInfo> appsNamed(int count) {
  std::vector<MBAppInfo> apps;
  for (int i = 0; i < count; ++i) {
    apps.emplace_back(platform::Value::Dictionary{{"df", "a" + std::to_string(i)}}, 2);
  }
  return apps;
}

// The names along the row, left to right, joined by spaces ("-" for an empty slot).
std::string rowNames(const ScanningView& strip) {
  // An empty name becomes a dash, so that a row of empty slots still shows how many views it
  // holds.
  std::string names;
  for (const auto& appView : strip.cyclingAppViews()) {
    const std::string name = appView->textLabel()->text();
    names += (names.empty() ? "" : " ") + (name.empty() ? std::string("-") : name);
  }
  return names;
}

class ScanningViewTest : public testing::MainWidgetTest {
 protected:
  static std::shared_ptr<ScanningView> strip(int apps) {
    return ScanningView::create(Rect::make(0, 286, 320, 118), appsNamed(apps));
  }

  // Every app view stands in its slot, lit as the slot wants.
  static void expectInSlots(const ScanningView& view) {
    // The loop below indexes six views, so a wrong count has to end this helper here.
    ASSERT_EQ(view.cyclingAppViews().size(), 6u);
    // Written out here instead of read from the strip, so that a changed brightness in its slot
    // table is noticed.
    const double icon[] = {0.5, 0.8, 1.0, 0.8, 0.5, 0.5};
    const double name[] = {0.3, 0.5, 1.0, 0.5, 0.3, 0.3};
    for (int slot = 0; slot < 6; ++slot) {
      SCOPED_TRACE(slot);
      const auto& appView = view.cyclingAppViews()[slot];
      EXPECT_EQ(appView->frame(), ScanningView::slotFrame(slot));
      EXPECT_EQ(appView->iconView()->alpha(), icon[slot]);
      EXPECT_EQ(appView->textLabel()->alpha(), name[slot]);
      // A view can be in the list without being on the strip, so its parent is checked as well.
      EXPECT_EQ(appView->superview().get(), &view);
    }
  }
};

TEST_F(ScanningViewTest, TheRowWrapsAroundAnyListAndAnEmptyListRollsEmptySlots) {
  const struct {
    int apps;
    const char* first;        // the row as made
    const char* afterThree;   // after three rolls
    // The first entry is at 6 modulo the list size, and three rolls add 3: for 4 apps 2 becomes 5
    // % 4 = 1, for 7 apps 6 becomes 9 % 7 = 2.
    int stepIndex;            // then
  } cases[] = {
      {0, "- - - - - -", "- - - - - -", 0},
      {1, "a0 a0 a0 a0 a0 a0", "a0 a0 a0 a0 a0 a0", 0},
      {3, "a0 a1 a2 a0 a1 a2", "a0 a1 a2 a0 a1 a2", 0},
      {4, "a0 a1 a2 a3 a0 a1", "a3 a0 a1 a2 a3 a0", 1},
      {6, "a0 a1 a2 a3 a4 a5", "a3 a4 a5 a0 a1 a2", 3},
      {7, "a0 a1 a2 a3 a4 a5", "a3 a4 a5 a6 a0 a1", 2},
      {10, "a0 a1 a2 a3 a4 a5", "a3 a4 a5 a6 a7 a8", 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.apps);
    auto view = strip(c.apps);
    EXPECT_EQ(rowNames(*view), c.first);
    expectInSlots(*view);

    const double start = elapsed();
    view->startScanning();
    // 1.7 s lies inside the third roll, which runs from 1.4 to 2.1 s. It finishes after the stop,
    // which makes three rolls in all.
    runTo(start + 2 * ScanningView::kRollSeconds + 0.3);
    view->stopScanning();
    // Far more time than the third roll needs, so a fourth one would show up in the names and in
    // stepIndex.
    runTo(start + 6);
    EXPECT_EQ(rowNames(*view), c.afterThree);
    EXPECT_EQ(view->stepIndex(), c.stepIndex);
    expectInSlots(*view);
    // The six app views and the light, nothing left behind by the rolls.
    EXPECT_EQ(view->subviews().size(), 7u);
  }
}

TEST_F(ScanningViewTest, OneRollMovesEveryAppOneSlotLeftAndBringsInTheSeventh) {
  auto view = strip(10);
  view->startScanning();
  runTo(0.35);
  // Half-way through the roll the views already hold their new slots, lit as those slots want.
  EXPECT_TRUE(view->lastRollNotCompleted());
  // The frames already read as their end values because the animation block sets them at once; the
  // list itself changes when the roll ends.
  EXPECT_EQ(view->cyclingAppViews()[0]->frame(), ScanningView::exitFrame());
  EXPECT_EQ(view->cyclingAppViews()[3]->frame(), ScanningView::slotFrame(2));
  EXPECT_EQ(view->cyclingAppViews()[3]->iconView()->alpha(), 1.0);
  view->stopScanning();
  runTo(3);

  EXPECT_FALSE(view->lastRollNotCompleted());
  EXPECT_EQ(rowNames(*view), "a1 a2 a3 a4 a5 a6");
  EXPECT_EQ(view->cyclingAppViews()[2]->textLabel()->text(), "a3");
  expectInSlots(*view);
  // Six apps filled the row at the start and one more has entered, so position 7 is next.
  EXPECT_EQ(view->stepIndex(), 7);
  // The light went right and came back to the left end of its sweep, in front of the row.
  EXPECT_EQ(view->scanningLightView()->frame(), ScanningView::getScanningLightViewLeftFrame());
  // Rolling brings the light to the front, and the newcomer is added after that when the roll
  // ends. With no further roll, the light is therefore second from the top.
  EXPECT_EQ(view->subviews()[view->subviews().size() - 2], view->scanningLightView());
}

TEST_F(ScanningViewTest, ScanningAgainBeforeTheLastRollEndsGoesOnFromItsEnd) {
  auto view = strip(10);
  view->startScanning();
  runTo(0.3);
  view->stopScanning();
  // The first roll started at 0 and lasts until 0.7 s, so the stop and the new start both fall
  // within it.
  runTo(0.5);
  // The roll under way is not doubled: only the light sweeps, and the rolls follow on from it.
  view->startScanning();
  EXPECT_TRUE(view->animating());
  runTo(0.69);
  EXPECT_EQ(rowNames(*view), "a0 a1 a2 a3 a4 a5");
  // Rolls end at 0.7 and 1.4 s, so two apps have left. A second chain started at 0.5 s would have
  // moved the row further.
  runTo(1.45);
  EXPECT_EQ(rowNames(*view), "a2 a3 a4 a5 a6 a7");
  view->stopScanning();
  runTo(4);
  // The roll begun at 1.4 s was still under way at the stop and brings in one more app.
  EXPECT_EQ(rowNames(*view), "a3 a4 a5 a6 a7 a8");
}

TEST_F(ScanningViewTest, AnAppViewIsLitByItsWidthAndLaysOutIconAndName) {
  const MBAppInfo app(platform::Value::Dictionary{{"df", "Notes"}, {"icon", "/nonexistent.png"}},
                      MBAppInfo::kIconFile);
  auto view = ScanningAppView::create(ScanningView::slotFrame(2), &app);
  // An icon file that cannot be read leaves the icon empty; the name still shows.
  EXPECT_EQ(view->iconView()->image(), nullptr);
  EXPECT_EQ(view->textLabel()->text(), "Notes");
  EXPECT_EQ(view->iconView()->layer().cornerRadius(), 10);
  const struct {
    Rect frame;
    double icon, name;
  } cases[] = {
      {Rect::make(70, 29, 44, 60), 0.8, 0.5},
      {Rect::make(0, 0, 50, 70), 0.8, 0.5},  // no slot is 50 wide: the brightness stays
      {Rect::make(14, 33, 36, 52), 0.5, 0.3},
      {Rect::make(130, 18, 60, 78), 1.0, 1.0},
  };
  // One view goes through the rows in order, which matters for the 50 wide frame: the brightness
  // it keeps is that of the 44 wide frame before it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame.size.width);
    view->setFrame(c.frame);
    const double w = c.frame.size.width;
    EXPECT_EQ(view->iconView()->alpha(), c.icon);
    EXPECT_EQ(view->textLabel()->alpha(), c.name);
    // The icon is a square as wide as the view. The name below it is 60 wide whatever the icon: at
    // width 44 it starts at x = -8 and y = 50 and is 60 - 44 - 6 = 10 high.
    EXPECT_EQ(view->iconView()->frame(), Rect::make(0, 0, w, w));
    EXPECT_EQ(view->textLabel()->frame(),
              Rect::make((w - 60) / 2, w + 6, 60, c.frame.size.height - w - 6));
  }
}

class DetectingBarViewTest : public testing::MainWidgetTest {
 protected:
  // The language is set through a static call and would otherwise carry over into later tests.
  void TearDown() override {
    platform::Bundle::setLanguage("");
    MainWidgetTest::TearDown();
  }
};

TEST_F(DetectingBarViewTest, EachStepShowsItsTextCentredWithTheIconAndBlinksWhileUnderWay) {
  const struct {
    // A pointer to the member function lets one loop run the four steps.
    void (DetectingBarView::*show)();
    const char* key;
    bool blinks;
  } cases[] = {
      {&DetectingBarView::showDetectingState, "storageClean_isChecking", true},
      {&DetectingBarView::showDetectedState, "storageClean_checkComplete", false},
      {&DetectingBarView::showCleaningState, "storageClean_wasScaningRubishFile", true},
      {&DetectingBarView::showDeletingState, "storageClean_wasDeleteRubishFile", true},
  };
  for (const char* language : {"en", "zh-Hans", "zh-Hant", "ja"}) {
    platform::Bundle::setLanguage(language);
    for (const auto& c : cases) {
      // The leading colons are needed because tidora has a testing namespace of its own, which
      // would be found first.
      SCOPED_TRACE(::testing::Message() << language << " " << c.key);
      auto bar = DetectingBarView::create(Rect::make(0, 203.5, 320, 16));
      (bar.get()->*c.show)();
      const std::string text = platform::Bundle::main().localizedString(c.key);
      // A text equal to its key would mean that the step has no wording in this language.
      EXPECT_NE(text, c.key);
      EXPECT_EQ(bar->textLabel()->text(), text);
      const double width = platform::ui::sizeWithFont(text, bar->textLabel()->font()).width;
      // Icon 16, gap 5 and text are centred as one. A text 100 wide puts the icon at (320 - 121) /
      // 2 = 99.5 and the text at 120.5.
      const double iconX = (320 - (16 + width + 5)) / 2;
      EXPECT_EQ(bar->iconView()->frame(), Rect::make(iconX, 0, 16, 16));
      EXPECT_EQ(bar->textLabel()->frame(), Rect::make(iconX + 21, 1, width, 18));
      EXPECT_EQ(bar->timer() != nullptr, c.blinks);
    }
  }
}

TEST_F(DetectingBarViewTest, TheIconBlinksOnOneTimerAndStopsOnItsLastLook) {
  auto bar = DetectingBarView::create(Rect::make(0, 203.5, 320, 16));
  bar->showDetectingState();
  // Kept to compare with later: the same timer has to serve the next blinking step and be invalid
  // once the bar stops.
  const auto timer = bar->timer();
  ASSERT_NE(timer, nullptr);
  // The icon changes every 0.2 s, so each look is read 0.01 s after its change.
  runTo(0.21);
  EXPECT_TRUE(isImage(bar->iconView()->image(), "detectingBar1.png"));
  EXPECT_TRUE(bar->barImageFlag());
  runTo(0.41);
  EXPECT_TRUE(isImage(bar->iconView()->image(), "detectingBar2.png"));
  // A second blinking step keeps the same timer, so the blink keeps its pace.
  bar->showCleaningState();
  EXPECT_EQ(bar->timer(), timer);
  runTo(0.61);
  EXPECT_TRUE(isImage(bar->iconView()->image(), "detectingBar1.png"));
  runTo(0.81);
  bar->showDetectedState();
  EXPECT_EQ(bar->timer(), nullptr);
  EXPECT_FALSE(timer->isValid());
  // Several blink periods pass, so a timer still at work would have changed the picture.
  runTo(2);
  EXPECT_TRUE(isImage(bar->iconView()->image(), "detectingBar2.png"));

  bar->showDeletingState();
  EXPECT_NE(bar->timer(), nullptr);
  bar->hideAndStop();
  EXPECT_TRUE(bar->isHidden());
  EXPECT_EQ(bar->timer(), nullptr);
}

TEST_F(DetectingBarViewTest, ATextWiderThanTheBarStaysCentredWithItsIcon) {
  auto bar = DetectingBarView::create(Rect::make(0, 203.5, 320, 16));
  // 80 wide letters are sure to exceed the bar; the assertion below makes certain of it before the
  // position is checked.
  const std::string text(80, 'W');
  bar->showLongAnimatingText(text);
  const double width = platform::ui::sizeWithFont(text, bar->textLabel()->font()).width;
  ASSERT_GT(width, 320);
  // Centring something wider than the bar gives a negative start, and it must not be clamped to 0.
  EXPECT_LT(bar->iconView()->frame().origin.x, 0);
  EXPECT_DOUBLE_EQ(bar->iconView()->frame().origin.x, (320 - (width + 21)) / 2);
  EXPECT_DOUBLE_EQ(bar->textLabel()->frame().origin.x, bar->iconView()->frame().origin.x + 21);
}

TEST_F(DetectingBarViewTest, ABarLetGoStopsItsTimer) {
  std::shared_ptr<platform::Timer> timer;
  {
    auto bar = DetectingBarView::create(Rect::make(0, 203.5, 320, 16));
    bar->showDetectingState();
    // This reference keeps the timer object alive after the bar is gone, so its state can still be
    // asked for.
    timer = bar->timer();
  }
  EXPECT_FALSE(timer->isValid());
  // Time for several ticks, in case one still reached for the bar that is gone.
  runTo(1);
}

}  // namespace
}  // namespace tidora
