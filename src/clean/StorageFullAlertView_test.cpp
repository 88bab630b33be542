/*
 * Checks when the tip is due, what a press of its button does, and how it is laid out. The due
 * tests set clock_ and the stored date, call shouldShow, and then look at the result or at what it
 * left in the user defaults. The button test presses through the control event, so the action
 * wired in configKnowButton runs as well as pressKnowButton. The layout test compares the subviews
 * by index, which ties it to the order in which create adds them.
 */
#include "src/clean/StorageFullAlertView.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Window.h"
#include "src/clean/MainWidgetTestSupport.h"

namespace tidora {
namespace {

using platform::Date;
using platform::Value;
using platform::ui::Label;
using platform::ui::Rect;
using testing::isImage;

// Dereferences the result unchecked, so the components must name a real date and time.
Date local(int year, int month, int day, int hour, int minute) {
  return *platform::dateFromComponents({year, month, day, hour, minute, 0});
}

class StorageFullAlertViewTest : public testing::MainWidgetTest {
 protected:
  std::shared_ptr<StorageFullAlertView> tip_ =
      StorageFullAlertView::create(Rect::make(0, 0, 320, 568));
};

TEST_F(StorageFullAlertViewTest, TheTipIsDueOnceInSevenCalendarDaysAndRecordsWhenItIs) {
  // Monday 00:10, local time.
  const Date now = local(2026, 3, 9, 0, 10);
  const struct {
    const char* name;
    // nullopt stands for a missing key; the other rows store their value as it is, whatever its
    // type, so values that are no date can be tried too.
    std::optional<Value> stored;
    bool shown;
  } cases[] = {
      {"never shown", std::nullopt, true},
      {"late on the Monday before: 7 days though not 7 x 24 h", Value(local(2026, 3, 2, 23, 30)),
       true},
      {"6 calendar days ago", Value(local(2026, 3, 3, 0, 0)), false},
      {"earlier today", Value(local(2026, 3, 9, 0, 1)), false},
      {"a clock set back: 2 days ahead", Value(local(2026, 3, 11, 12, 0)), true},
      {"no date", Value("2026-03-01"), true},
      {"a number", Value(int64_t{1}), true},
  };
  auto& defaults = platform::UserDefaults::standard();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clock_->set(now.secondsSince1970);
    if (c.stored) {
      defaults.setObject(StorageFullAlertView::kLastShowDateKey, *c.stored);
    } else {
      // The rows share one store and a due row leaves its date there, so the key has to be cleared
      // for the row that was never shown.
      defaults.remove(StorageFullAlertView::kLastShowDateKey);
    }
    EXPECT_EQ(tip_->shouldShow(), c.shown);
    const Value kept = defaults.object(StorageFullAlertView::kLastShowDateKey);
    if (c.shown) {
      // shouldShow reads the clock again when it records; the dates match exactly because clock_
      // was set to now.
      EXPECT_EQ(defaults.dateForKey(StorageFullAlertView::kLastShowDateKey), now);
    } else {
      // A refusal must leave the old date alone, or each early ask would push the next showing
      // further off. The rows that expect false all have a stored value, so the dereference holds.
      EXPECT_EQ(kept, *c.stored);
    }
  }
}

TEST_F(StorageFullAlertViewTest, AfterAClockSetBackTheTipWaitsSevenDaysFromItsShowingNow) {
  auto& defaults = platform::UserDefaults::standard();
  // Counted in days, this date is far below zero and so under 7; without the check for a date
  // ahead of now the tip would stay away until 2099.
  defaults.setDate(StorageFullAlertView::kLastShowDateKey, local(2099, 3, 11, 12, 0));
  clock_->set(local(2026, 3, 4, 12, 0).secondsSince1970);
  // This call replaces the 2099 date with 4 March 2026, from which the next two calls count.
  EXPECT_TRUE(tip_->shouldShow());
  clock_->set(local(2026, 3, 10, 23, 59).secondsSince1970);
  EXPECT_FALSE(tip_->shouldShow());
  // One minute later the day count goes from 6 to 7, though only six and a half days have passed
  // since noon on 4 March.
  clock_->set(local(2026, 3, 11, 0, 0).secondsSince1970);
  EXPECT_TRUE(tip_->shouldShow());
  // Whole calendar days with their sign: the gap is 6 days and 13 hours, yet the dates are 7
  // apart.
  EXPECT_EQ(StorageFullAlertView::daysBetweenDate(local(2026, 3, 11, 12, 0),
                                                  local(2026, 3, 4, 23, 0)),
            -7);
}

class Listener : public StorageFullAlertViewDelegate {
 public:
  void userUnderstood() override { ++understood; }
  int understood = 0;
};

TEST_F(StorageFullAlertViewTest, TheButtonTellsTheDelegateWhileThereIsOneAndAlwaysTakesTheTipAway) {
  for (const bool withDelegate : {true, false}) {
    SCOPED_TRACE(withDelegate);
    auto window = std::make_shared<platform::ui::Window>(Rect::make(0, 0, 320, 568));
    auto tip = StorageFullAlertView::create(window->bounds());
    auto listener = std::make_shared<Listener>();
    tip->setDelegate(listener);
    // The tip holds its delegate weakly, so dropping the last owner here leaves it with an expired
    // one.
    if (!withDelegate) listener.reset();
    window->addSubview(tip);
    const std::weak_ptr<StorageFullAlertView> weak = tip;
    // From here the window is the tip's owner, so its removal from the window should destroy it.
    tip.reset();
    // The pointer from lock lives to the end of this statement, which keeps the tip and its button
    // alive during the press.
    weak.lock()->knowButton()->sendActionsForControlEvents(
        platform::ui::kControlEventTouchUpInside);
    // Fails if the button's action, or anything else, still holds the tip strongly after the
    // press.
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(window->subviews().empty());
    if (withDelegate) {
      EXPECT_EQ(listener->understood, 1);
    }
  }
}

TEST_F(StorageFullAlertViewTest, TheTipIsLaidOutOverTheWindowInEveryLanguage) {
  const struct {
    const char* key;
    Rect frame;
    double alpha, size;
  } labels[] = {
      {"storageClean_tip_smallTips", Rect::make(0, 127, 320, 19), 1.0, 20},
      {"storageClean_tip_showThisWindow", Rect::make(20, 172, 280, 18), 0.9, 14},
      {"storageClean_tip_isNormalClickConplete", Rect::make(20, 198, 280, 18), 0.9, 14},
      {"storageClean_tip_spaceWasFull", Rect::make(40, 247.5, 240, 40), 0.5, 13},
      {"storageClean_tip_complete", Rect::make(64, 310.5, 90, 18), 1.0, 15},
      {"storageClean_tip_setting", Rect::make(170, 310.5, 90, 18), 0.5, 15},
  };
  for (const char* language : {"en", "zh-Hans", "zh-Hant", "ja"}) {
    SCOPED_TRACE(language);
    // Set before create, because the labels take their text once, while the view is built.
    platform::Bundle::setLanguage(language);
    auto tip = StorageFullAlertView::create(Rect::make(0, 0, 320, 568));
    const auto& views = tip->subviews();
    // The shade, the picture, six labels and the button; the indexes below rely on this count.
    ASSERT_EQ(views.size(), 9u);
    EXPECT_EQ(views[0]->frame(), Rect::make(0, 0, 320, 568));
    EXPECT_EQ(views[0]->alpha(), 0.9);
    auto picture = std::dynamic_pointer_cast<platform::ui::ImageView>(views[1]);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->frame(), Rect::make(30, 220, 245, 123));
    EXPECT_TRUE(isImage(picture->image(), "tipspic.png"));
    for (int i = 0; i < 6; ++i) {
      auto label = std::dynamic_pointer_cast<Label>(views[2 + i]);
      ASSERT_NE(label, nullptr);
      const std::string text = platform::Bundle::main().localizedString(labels[i].key);
      // A key that comes back as its own text counts as untranslated, so a string missing in one
      // language fails here.
      EXPECT_NE(text, labels[i].key);
      EXPECT_EQ(label->text(), text);
      EXPECT_EQ(label->frame(), labels[i].frame);
      EXPECT_EQ(label->alpha(), labels[i].alpha);
      EXPECT_EQ(label->font().pointSize(), labels[i].size);
    }
    EXPECT_EQ(views[8], tip->knowButton());
    EXPECT_EQ(tip->knowButton()->frame(), Rect::make(45, 414, 230, 48));
    auto caption = std::dynamic_pointer_cast<Label>(tip->knowButton()->subviews().back());
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), platform::Bundle::main().localizedString("storageClean_tip_iknow"));
  }
  platform::Bundle::setLanguage("");
}

}  // namespace
}  // namespace tidora
