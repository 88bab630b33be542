/*
 * Checks the button's texts and layout by type and language, the timing of its effects, its
 * release while they run, and its look under touch. Each test gets a button from typed(), which
 * sets the language first, and the two timed tests step the clock with runTo() to moments chosen
 * around the 0.2 s blink and the 0.8 s sweep. Language is state shared between tests, so the
 * fixture resets it after each one.
 */
#include "src/clean/CleanFinishedButton.h"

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

class CleanFinishedButtonTest : public testing::MainWidgetTest {
 protected:
  // setLanguage() is static: without the reset, the language a test chose would carry over into
  // the next.
  void TearDown() override {
    platform::Bundle::setLanguage("");
    MainWidgetTest::TearDown();
  }

  static std::shared_ptr<CleanFinishedButton> typed(int type, const char* language = "en") {
    // Must come before setType(), which reads the language once to choose strings, font and
    // frames; a later change would not reach this button.
    platform::Bundle::setLanguage(language);
    auto button = CleanFinishedButton::create(Rect::make(163.5, 93, 141, 57));
    button->setType(type);
    return button;
  }
};

TEST_F(CleanFinishedButtonTest, TitleAndSmallLineByTypeAndLanguage) {
  // The rows cover the three types and both sides of the language test in setType(): English gets
  // the 13-point font, the two Chinese variants keep 16, and Japanese returns early with the
  // layout untouched.
  const struct {
    int type;
    const char* language;
    double fontSize;
    const char* icon;
    const char* after;
    const char* titleKey;
    const char* smallKey;  // null: the title stays centred in its first frame
  } cases[] = {
      {1, "en", 13, "memory.png", "memory1.png", "setting_introduce_memory_clean_title",
       "loc_youcan_also"},
      {2, "zh-Hans", 16, "clear.png", "clearalternate.png", "setting_introduce_storage_clean_title",
       "loc_youcan_also"},
      {3, "zh-Hant", 16, "boost.png", "boost.png", "setting_introduce_accelerate_clean_title",
       "loc_youcan_open"},
      {3, "ja", 16, "boost.png", "boost.png", "setting_introduce_accelerate_clean_title", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.type << " " << c.language);
    auto button = typed(c.type, c.language);
    EXPECT_TRUE(isImage(button->leftImage()->image(), c.icon));
    EXPECT_TRUE(isImage(button->imageAfter()->image(), c.after));
    EXPECT_EQ(button->rightLabel()->text(), platform::Bundle::main().localizedString(c.titleKey));
    EXPECT_EQ(button->rightLabel()->font().pointSize(), c.fontSize);
    if (!c.smallKey) {
      EXPECT_EQ(button->rightLabel()->frame(), Rect::make(47, 0, 88, 45));
      EXPECT_EQ(button->labelCan()->text(), "");
      continue;
    }
    // The title sits centred in its 88-point place after the icon, however long it is (the
    // English memory title is wider than the place and must not reach the pill's rounded end).
    const Rect title = button->rightLabel()->frame();
    const auto size =
        platform::ui::sizeWithFont(button->rightLabel()->text(), button->rightLabel()->font());
    EXPECT_GE(title.origin.x, 47);
    EXPECT_LE(title.origin.x + title.size.width, 47 + 88);
    // For a title of width w the left edge is 47 + (88 - w) / 2, so the middle is 91 whatever w
    // is, including a title held to the full 88.
    EXPECT_DOUBLE_EQ(title.origin.x + title.size.width / 2, 47 + 88 / 2.0);
    EXPECT_EQ(title.origin.y, 18);
    EXPECT_EQ(title.size.height, size.height);
    EXPECT_EQ(button->labelCan()->frame(), Rect::make(title.origin.x + 1, 8, title.size.width, 10));
    EXPECT_EQ(button->labelCan()->text(), platform::Bundle::main().localizedString(c.smallKey));
  }
  // Type 9 has no look, so the icon and title stay as create() left them.
  auto untyped = typed(9, "ja");
  EXPECT_EQ(untyped->leftImage()->image(), nullptr);
  EXPECT_EQ(untyped->rightLabel()->text(), "");
}

TEST_F(CleanFinishedButtonTest, EffectsRunOnTheirTimersAndWindDownAfterStop) {
  auto button = typed(CleanFinishedButton::kTypeQuickBoost);
  button->startFlash();
  EXPECT_TRUE(button->leftImage()->isHidden());
  EXPECT_FALSE(button->imageBefore()->isHidden());
  EXPECT_EQ(button->imageAfter()->alpha(), 1);
  // The blink every 0.2 s, its first one interval after the start.
  runTo(0.19);
  EXPECT_EQ(button->imageAfter()->alpha(), 1);
  runTo(0.21);
  // alpha() already holds the target value once the blink has started at 0.2 s, although the fade
  // itself lasts until 0.4 s.
  EXPECT_EQ(button->imageAfter()->alpha(), 0);
  runTo(0.41);
  EXPECT_EQ(button->imageAfter()->alpha(), 1);
  // The streaks every 0.8 s, each sweep as long.
  runTo(1.2);
  // At 1.2 s the sweep begun at 0.8 s is halfway through, so the frame on screen is read rather
  // than the one the view is heading for.
  EXPECT_GT(platform::ui::presentationFrame(*button->headView()).origin.x, -100);
  EXPECT_LT(platform::ui::presentationFrame(*button->bottomView()).origin.x, 141);

  button->stopFlash();
  // stopFlash() sets a flag and touches no view, so the streaks are still attached here. The sweep
  // under way ends at 1.6 s, which is why the next look is at 1.7 s.
  EXPECT_NE(button->headView()->superview(), nullptr);
  runTo(1.7);
  EXPECT_EQ(button->headView()->superview(), nullptr) << "gone once the sweep under way ended";
  EXPECT_EQ(button->bottomView()->superview(), nullptr);
  EXPECT_FALSE(button->streakHolder()->clipsToBounds());
  EXPECT_FALSE(button->leftImage()->isHidden()) << "the plain icon is back after the next blink";
  EXPECT_TRUE(button->imageBefore()->isHidden());
  EXPECT_TRUE(button->imageAfter()->isHidden());
}

TEST_F(CleanFinishedButtonTest, AReleasedButtonLeavesNoTimerRunning) {
  // Taken before the button exists, so the last check can show that its timers and animations left
  // nothing queued.
  const size_t pendingBefore = platform::RunLoop::main().pendingCount();
  auto button = typed(CleanFinishedButton::kTypeStorageClean);
  button->startFlash();
  runTo(1.0);  // a sweep and a blink under way
  // These handles outlive the button and let its timers be questioned afterwards. They do not keep
  // it alive, since the timer callbacks hold it weakly.
  const auto flash = button->flashTimer();
  const auto blink = button->animationTimer();
  std::weak_ptr<CleanFinishedButton> weak = button;
  button.reset();
  EXPECT_TRUE(weak.expired()) << "the timers and completions must not keep it alive";
  EXPECT_FALSE(flash->isValid());
  EXPECT_FALSE(blink->isValid());
  // Runs well past 1.6 s, where the sweep begun at 0.8 s ends, so that completions still queued
  // find the button gone and drain away.
  runTo(5);
  EXPECT_EQ(platform::RunLoop::main().pendingCount(), pendingBefore);
}

TEST_F(CleanFinishedButtonTest, TouchDownAndDragOutRestoresTheLookWithoutTheAction) {
  auto button = typed(CleanFinishedButton::kTypeStorageClean);
  int taps = 0;
  // Counts touch-up-inside events, the kind an owner's action would listen for; the touch below
  // ends outside, so the count must stay 0.
  button->button()->addTarget(
      this, [&taps](platform::ui::Control&) { ++taps; }, platform::ui::kControlEventTouchUpInside);
  button->button()->sendActionsForControlEvents(platform::ui::kControlEventTouchDown);
  EXPECT_EQ(button->background()->alpha(), 0.4);
  button->button()->sendActionsForControlEvents(platform::ui::kControlEventTouchUpOutside);
  EXPECT_EQ(button->background()->alpha(), 1);
  EXPECT_EQ(taps, 0);
  EXPECT_EQ(button->viewWithTag(CleanFinishedButton::kBackgroundTag), button->background());
}

}  // namespace
}  // namespace tidora
