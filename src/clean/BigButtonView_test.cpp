/*
 * Drives the button on a controlled clock and looks at what its views show at chosen moments. The
 * layout tests recompute the expected frames from the measured text for several types and
 * languages. The effect tests start the flash, advance the time to just after a step is due and
 * read alpha, hidden flags and presentation frames. The remaining ones check that a released view
 * leaves nothing waiting in the run loop, and that touches dim the strip and reach the owner's
 * action.
 */
#include "src/clean/BigButtonView.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/TextMetrics.h"
#include "src/clean/MainWidgetTestSupport.h"

namespace tidora {
namespace {

using platform::ui::Rect;
using testing::isImage;

class BigButtonViewTest : public testing::MainWidgetTest {
 protected:
  void TearDown() override {
    // typed() changes the language for the whole process, so it is put back before the next test.
    platform::Bundle::setLanguage("");
    MainWidgetTest::TearDown();
  }

  // The language is set before setType(), which reads the translations at that moment. The frame
  // is 57 high although the strip is 52: the expected positions follow from the strip's own size,
  // not from this frame.
  static std::shared_ptr<BigButtonView> typed(int type, const char* language = "en") {
    platform::Bundle::setLanguage(language);
    auto view = BigButtonView::create(Rect::make(15.5, 93, 289, 57));
    view->setType(type);
    return view;
  }

  // Which of the three icon views shows: the one at full alpha that is not hidden.
  static std::string shownIcon(const BigButtonView& view) {
    // Names are joined rather than returned at the first match, so two icons showing at once, or
    // none, give a string that differs from the expected single name.
    std::string shown;
    for (const auto& icon : {view.leftImage(), view.imageBefore(), view.imageAfter()}) {
      if (icon->isHidden() || icon->alpha() != 1) continue;
      for (const char* name : {"memory.png", "memory1.png", "memory2.png"}) {
        if (isImage(icon->image(), name)) shown += std::string(name) + "|";
      }
    }
    return shown;
  }
};

// The languages cover both layouts: Chinese and English put the name at y = 22 under a small line,
// while Japanese keeps the name centred in the height and the small label empty.
TEST_F(BigButtonViewTest, NameAndIconAreCentredTogetherWithTheSmallLineInChineseAndEnglish) {
  const struct {
    int type;
    const char* language;
    const char* nameKey;
    const char* icon;
    const char* smallKey;  // null: no small line, the name centred in the strip's height
  } cases[] = {
      {1, "en", "setting_introduce_memory_clean_title", "memory.png", "loc_youcan_also"},
      {2, "zh-Hans", "setting_introduce_storage_clean_title", "clear.png", "loc_youcan_also"},
      {3, "zh-Hant", "setting_introduce_accelerate_clean_title", "boost.png", "loc_youcan_open"},
      {3, "en", "setting_introduce_accelerate_clean_title", "boost.png", "loc_youcan_open"},
      {2, "ja", "setting_introduce_storage_clean_title", "clear.png", nullptr},
      {1, "ja", "setting_introduce_memory_clean_title", "memory.png", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.type << " " << c.language);
    auto view = typed(c.type, c.language);
    const std::string name = platform::Bundle::main().localizedString(c.nameKey);
    const auto size = platform::ui::sizeWithFont(name, view->rightLabel()->font());
    // Measured from the current translation with the label's own font, so rewording a name does
    // not break the test. The 30 stands for the icon and its gap, and the small line starts one
    // further right, at x0 + 31.
    const double x0 = (289 - size.width - 30) / 2;
    EXPECT_EQ(view->rightLabel()->text(), name);
    EXPECT_EQ(view->leftImage()->frame(), Rect::make(x0, 16, 20, 20));
    EXPECT_EQ(view->imageBefore()->frame(), view->leftImage()->frame());
    EXPECT_TRUE(isImage(view->leftImage()->image(), c.icon));
    if (c.smallKey) {
      EXPECT_EQ(view->rightLabel()->frame(), Rect::make(x0 + 30, 22, size.width, size.height));
      EXPECT_EQ(view->labelCan()->frame(), Rect::make(x0 + 31, 10, size.width, 10));
      EXPECT_EQ(view->labelCan()->text(), platform::Bundle::main().localizedString(c.smallKey));
    } else {
      EXPECT_EQ(view->rightLabel()->frame(),
                Rect::make(x0 + 30, (52 - size.height) / 2, size.width, size.height));
      EXPECT_EQ(view->labelCan()->text(), "");
    }
  }
}

TEST_F(BigButtonViewTest, TheNoNeedTypeShowsOnlyItsMessageOnThePanelsColour) {
  // Simplified Chinese would give any of the other types a small line, so the empty label below
  // shows that this type returns before that step.
  auto view = typed(BigButtonView::kTypeNoNeed, "zh-Hans");
  EXPECT_EQ(view->background()->alpha(), 0);
  EXPECT_EQ(view->rightLabel()->text(),
            platform::Bundle::main().localizedString("memoryclean_noNeedClean_phone"));
  EXPECT_EQ(view->rightLabel()->frame(), Rect::make(0, 0, 289, 52));
  EXPECT_EQ(view->labelCan()->text(), "");
  // No icon was loaded for this type, so there is nothing to show even with the view in place.
  EXPECT_EQ(view->leftImage()->image(), nullptr);
}

TEST_F(BigButtonViewTest, TheMemoryIconSwingsThroughThreeLooksUntilStopped) {
  auto view = typed(BigButtonView::kTypeMemoryBoost);
  view->startFlash();
  // The middle look appears between the two outer ones, so the pattern repeats every four steps,
  // and steps 4 and 5 are the start of the second round.
  const char* swing[] = {"memory1.png|", "memory.png|",  "memory2.png|",
                         "memory.png|",  "memory1.png|", "memory.png|"};
  for (int step = 0; step < 6; ++step) {
    // The extra 0.01 s puts the reading just after the step that is due; step 0 is shown at once
    // by startFlash().
    runTo(step * 0.3 + 0.01);
    EXPECT_EQ(shownIcon(*view), swing[step]) << step;
  }
  // The clock is at 1.51 s, and the look set at 1.5 s is the middle one. The step due at 1.8 s
  // sees the flag and returns, so that look is still there at 3 s.
  view->stopFlash();
  runTo(3);
  EXPECT_EQ(shownIcon(*view), "memory.png|") << "the swing stops at its next step";
}

TEST_F(BigButtonViewTest, TheOtherIconsToggleForAsLongAsTheViewExists) {
  auto view = typed(BigButtonView::kTypeQuickBoost);
  view->startFlash();
  EXPECT_TRUE(view->leftImage()->isHidden());
  // Stopped before the first toggle is due, and yet every later step must still happen, because
  // the toggle does not look at the flag.
  view->stopFlash();
  for (int step = 0; step < 8; ++step) {
    runTo(step * 0.2 + 0.01);
    EXPECT_EQ(view->imageBefore()->isHidden(), step % 2 == 1) << step;
    EXPECT_EQ(view->imageAfter()->isHidden(), step % 2 == 0) << step;
  }
}

TEST_F(BigButtonViewTest, StreaksSweepEveryFlashAndGoAfterTheSweepUnderWayOnceStopped) {
  auto view = typed(BigButtonView::kTypeStorageClean);
  view->startFlash();
  EXPECT_TRUE(view->streakHolder()->clipsToBounds());
  // Just before the first timer tick at 1.2 s, so the streak still rests at its start, outside the
  // left edge.
  runTo(1.19);
  EXPECT_EQ(platform::ui::presentationFrame(*view->headView()).origin.x, -100);
  // Halfway through the first sweep, which runs from 1.2 to 2.4 s: the top streak has moved right
  // from -100 and the bottom one left from 289.
  runTo(1.8);
  EXPECT_GT(platform::ui::presentationFrame(*view->headView()).origin.x, -100);
  EXPECT_LT(platform::ui::presentationFrame(*view->bottomView()).origin.x, 289);
  // 0.05 s into the second sweep. Both streaks are near their starting points again, which they
  // could not be if the first sweep had left them at its end.
  runTo(2.45);
  EXPECT_LT(platform::ui::presentationFrame(*view->headView()).origin.x, -80)
      << "back at the start for the next round";
  EXPECT_GT(platform::ui::presentationFrame(*view->bottomView()).origin.x, 270);
  runTo(3.0);
  // The second sweep runs from 2.4 to 3.6 s, so at 3.0 s it is half done. The streaks must stay
  // until it completes and be gone at 3.61 s.
  view->stopFlash();
  EXPECT_NE(view->headView()->superview(), nullptr) << "the sweep under way finishes";
  runTo(3.61);
  EXPECT_EQ(view->headView()->superview(), nullptr);
  EXPECT_EQ(view->bottomView()->superview(), nullptr);
  EXPECT_TRUE(view->flashTimer()->isValid()) << "the timer ends only with the view";
}

TEST_F(BigButtonViewTest, AReleasedButtonStopsItsTimerAndBlink) {
  // The two types blink through different chains of steps, so both are checked for leftovers.
  for (const int type : {BigButtonView::kTypeMemoryBoost, BigButtonView::kTypeQuickBoost}) {
    SCOPED_TRACE(type);
    // A count taken before the view exists, so entries that belong to the fixture are not mistaken
    // for the button's.
    const size_t pendingBefore = platform::RunLoop::main().pendingCount();
    auto view = typed(type);
    view->startFlash();
    runTo(elapsed() + 1.5);  // a sweep and a blink step under way
    // Holding the timer does not hold the view, whose timer callback has only a weak pointer. It
    // allows the check that the destructor invalidated the timer.
    const auto timer = view->flashTimer();
    std::weak_ptr<BigButtonView> weak = view;
    view.reset();
    EXPECT_TRUE(weak.expired()) << "the timer, steps and completions must not keep it alive";
    EXPECT_FALSE(timer->isValid());
    // Leaves time for the sweep that was under way, and anything else still queued, to run out
    // before the count is compared.
    runTo(elapsed() + 5);
    EXPECT_EQ(platform::RunLoop::main().pendingCount(), pendingBefore);
  }
}

TEST_F(BigButtonViewTest, PressedLookAndTheOwnersAction) {
  auto view = typed(BigButtonView::kTypeStorageClean);
  int taps = 0;
  // Only a release inside the button counts as a tap. Press and release outside must restore the
  // background's alpha without calling this action.
  view->button()->addTarget(
      this, [&taps](platform::ui::Control&) { ++taps; }, platform::ui::kControlEventTouchUpInside);
  view->button()->sendActionsForControlEvents(platform::ui::kControlEventTouchDown);
  EXPECT_EQ(view->background()->alpha(), 0.4);
  view->button()->sendActionsForControlEvents(platform::ui::kControlEventTouchUpOutside);
  EXPECT_EQ(view->background()->alpha(), 1);
  EXPECT_EQ(taps, 0);
  view->button()->sendActionsForControlEvents(platform::ui::kControlEventTouchDown);
  view->button()->sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
  EXPECT_EQ(view->background()->alpha(), 1);
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(view->button()->frame(), view->background()->frame());
  // The button has the same frame as the background and must come last among the subviews, so that
  // no label or icon lies between it and the touch.
  EXPECT_EQ(view->subviews().back(), view->button()) << "the button lies on top";
}

}  // namespace
}  // namespace tidora
