/*
 * Tests the view helpers and the block dialogs against a test window, with animation time moved on
 * by hand through runFor. The first fixture covers search, removal, masks, first responders, the
 * status bar clock and the choice of root window. The second shows date panels, sheets and alerts,
 * answers them by taps or direct calls, and compares what the callback recorded in a shared
 * Answer. Several tests also keep a weak pointer to the delegate object, to prove that it is freed
 * once the dialog has been answered. Device profile and window list are shared state, so tests
 * that change them rely on restoring or teardown.
 */
#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/DeviceProfile.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NamedFields.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/ViewTestSupport.h"
#include "publish/ZNCommon/ActionSheetWithDateOicker.h"
#include "publish/ZNCommon/UIView+ZNExtension.h"
#include "publish/ZNCommon/UIView+ZNExtensionDelegates.h"

namespace tidora {
namespace {

using platform::DeviceProfile;
using platform::Value;
using platform::ui::ActionSheet;
using platform::ui::AlertView;
using platform::ui::Color;
using platform::ui::Control;
using platform::ui::DatePickerMode;
using platform::ui::Rect;
using platform::ui::View;
using platform::ui::Window;

std::shared_ptr<View> makeView() {
  return std::make_shared<View>(Rect::make(0, 0, 10, 10));
}

// A view that counts the resignations it is asked for.
class ResigningView : public View {
 public:
  ResigningView() : View(Rect::make(0, 0, 10, 10)) {}
  bool resignFirstResponder() override {
    ++resigned;
    // Reports success, so the tree test also shows that one view's success does not end the walk.
    return true;
  }
  int resigned = 0;
};

// A view of a kind that carries a named field.
class FieldView : public View, public platform::ui::NamedFields {
 public:
  FieldView() : View(Rect::make(0, 0, 10, 10)) {}
  bool hasField(std::string_view name) const override { return name == "_label"; }
  // Gives no text on purpose: the lookup by field name has to succeed on hasField alone.
  std::optional<std::string> fieldText(std::string_view) const override { return std::nullopt; }
};

class ViewHelperTest : public platform::ui::testing::ViewTest {};

TEST_F(ViewHelperTest, SearchGoesDepthFirstAndLeavesTheReceiverOut) {
  // root -> first -> grandchild, root -> second; the grandchild, the second subview and the
  // receiver all pass.
  auto root = makeView();
  auto first = makeView();
  auto grandchild = makeView();
  auto second = makeView();
  // The receiver is tagged too, so a search that wrongly included it would return root at once.
  for (auto* v : {root.get(), grandchild.get(), second.get()}) v->setTag(7);
  first->addSubview(grandchild);
  root->addSubview(first);
  root->addSubview(second);

  std::vector<View*> tested;
  auto found = findSubViewWithCondition(*root, [&](View& v) {
    // Records the visiting order. The search enters first, goes down to grandchild and stops
    // there, so second is never tested although it would pass.
    tested.push_back(&v);
    return v.tag() == 7;
  });
  EXPECT_EQ(found, grandchild);
  EXPECT_EQ(tested, (std::vector<View*>{first.get(), grandchild.get()}));

  EXPECT_EQ(findSubViewWithCondition(*root, [](View& v) { return v.tag() == 9; }), nullptr);
  // An empty condition finds nothing instead of being called, which would throw bad_function_call.
  EXPECT_EQ(findSubViewWithCondition(*root, {}), nullptr);
  // A leaf has nothing to search: even a condition that accepts any view gives null, because the
  // receiver itself is left out.
  EXPECT_EQ(findSubViewWithCondition(*grandchild, [](View&) { return true; }), nullptr);

  auto carrier = std::make_shared<FieldView>();
  // Placed two levels below root, so the field lookup has to go past the direct subviews.
  second->addSubview(carrier);
  EXPECT_EQ(getUIViewWithFieldName(*root, "_label"), carrier);
  EXPECT_EQ(getUIViewWithFieldName(*root, "_other"), nullptr);
}

TEST_F(ViewHelperTest, TheStatusBarClockTellsTwentyFourHourDisplay) {
  struct Case {
    bool uses24HourClock;
    int hour;
    bool expected;
  };
  // Pins the zone, so that the hour set on the clock is the hour shown, wherever the test runs.
  const platform::testing::ScopedTimeZone utc("UTC");
  const DeviceProfile saved = DeviceProfile::current();
  // Both display modes are tried in the morning and in the evening, so the answer must follow the
  // setting and not the time of day.
  for (const Case& c :
       {Case{true, 9, true}, Case{true, 21, true}, Case{false, 9, false}, Case{false, 21, false}}) {
    SCOPED_TRACE(testing::Message() << "24h=" << c.uses24HourClock << " hour=" << c.hour);
    DeviceProfile profile = saved;
    profile.uses24HourClock = c.uses24HourClock;
    DeviceProfile::setCurrent(profile);
    // 20000 whole days end at midnight UTC, so the rest is the time of day: for hour 9, 32400 +
    // 2460 = 34860 seconds, which is 09:41.
    clock().set(86400.0 * 20000 + c.hour * 3600 + 41 * 60);  // hh:41 UTC
    EXPECT_EQ(fetchIs24HDisplayFromStatusBar(), c.expected)
        << platform::ui::Application::shared().statusBarTimeText();
  }
  // Put back before the status bar is altered. The last expectation of this test runs under this
  // profile and so needs it to use the 24-hour clock.
  DeviceProfile::setCurrent(saved);

  // A status bar without a clock field says no.
  auto bar = platform::ui::StatusBar::shared();
  ASSERT_FALSE(bar->subviews().empty());
  // Keeps the view alive while it is out of the bar, so that the same one can be put back.
  auto foreground = bar->subviews().front();
  foreground->removeFromSuperview();
  EXPECT_EQ(getUIViewFromStatusBarWithFieldName("_timeString"), nullptr);
  EXPECT_FALSE(fetchIs24HDisplayFromStatusBar());
  // The bar is shared, so leaving the view out would break later users of it. The check that
  // follows also shows that the missing field caused the negative answer.
  bar->addSubview(foreground);
  EXPECT_TRUE(fetchIs24HDisplayFromStatusBar());
}

TEST_F(ViewHelperTest, RemovalTakesOnlyDirectSubviewsThatPass) {
  auto root = makeView();
  auto control = std::make_shared<Control>(Rect::make(0, 0, 5, 5));
  auto plain = makeView();
  auto nested = std::make_shared<Control>(Rect::make(0, 0, 5, 5));
  // A control one level down: it matches the type but is not a direct subview of root, so the
  // removal must pass it by.
  plain->addSubview(nested);
  root->addSubview(control);
  root->addSubview(plain);

  // An empty condition removes nothing; it does not stand for "remove everything".
  EXPECT_EQ(removeViews(*root, {}), 0u);
  EXPECT_EQ(removeViewsWithType<Control>(*root), 1u);
  EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<View>>{plain}));
  EXPECT_EQ(nested->superview(), plain) << "a grandchild is no direct subview";
  EXPECT_EQ(removeViews(*root, [](View&) { return false; }), 0u);
  // Added again so that removeAllSubviews has two views of different types to clear.
  root->addSubview(control);
  removeAllSubviews(*root);
  EXPECT_TRUE(root->subviews().empty());
}

TEST_F(ViewHelperTest, MasksCoverTheBoundsInBlack) {
  // The origin is away from zero, so a mask that copied the frame instead of the bounds would show
  // up at (30, 40).
  auto root = std::make_shared<View>(Rect::make(30, 40, 200, 100));
  auto bottom = makeView();
  auto top = makeView();
  root->addSubview(bottom);
  root->addSubview(top);

  auto onTop = addMask(*root, 0.3);
  EXPECT_EQ(root->subviews().back(), onTop);
  EXPECT_EQ(onTop->frame(), Rect::make(0, 0, 200, 100));
  EXPECT_EQ(onTop->backgroundColor(), Color::black());
  EXPECT_DOUBLE_EQ(onTop->alpha(), 0.3);

  auto below = addMaskBelow(*root, top, 0.5);
  // Pins the whole order: the new mask goes directly under top, not to the bottom of the stack,
  // and the first mask stays above.
  EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<View>>{bottom, below, top, onTop}));
  EXPECT_DOUBLE_EQ(below->alpha(), 0.5);

  auto stranger = makeView();
  EXPECT_EQ(root->subviews().back(), addMaskBelow(*root, stranger, 0.5))
      << "below a view that is not a subview, the mask goes on top";
}

TEST_F(ViewHelperTest, ResigningReachesTheWholeTree) {
  auto root = std::make_shared<ResigningView>();
  auto child = std::make_shared<ResigningView>();
  auto grandchild = std::make_shared<ResigningView>();
  child->addSubview(grandchild);
  // A plain view without children comes first, so the walk has to carry on to the next sibling.
  root->addSubview(makeView());
  root->addSubview(child);
  resignAllFirstResponder(*root);
  // Exactly one request for each view: the receiver is included here, unlike in the search, and no
  // view is asked twice.
  EXPECT_EQ(root->resigned, 1);
  EXPECT_EQ(child->resigned, 1);
  EXPECT_EQ(grandchild->resigned, 1);
}

TEST_F(ViewHelperTest, RootIsTheKeyWindowElseTheFirstWindow) {
  EXPECT_EQ(root(), window_);
  auto other = std::make_shared<Window>(Rect::make(0, 0, 320, 480));
  platform::ui::Application::shared().addWindow(other);
  // A second window that is merely added does not take over from the key window.
  EXPECT_EQ(root(), window_);
  // With no key window the order of adding decides, and window_ was there before other. Removing
  // them one after the other then leads to other and at last to null.
  platform::ui::Application::shared().setKeyWindow(nullptr);
  EXPECT_EQ(root(), window_) << "the first window";
  platform::ui::Application::shared().removeWindow(window_);
  EXPECT_EQ(root(), other);
  platform::ui::Application::shared().removeWindow(other);
  EXPECT_EQ(root(), nullptr);
}

// --- Dialogs ----------------------------------------------------------------------------------

// What a dialog's callback heard.
struct Answer {
  // Needed beside item, because a null item is a valid answer and looks the same as no answer at
  // all.
  int calls = 0;
  Value item;
  // Starts at a value that is neither a button index nor the -1 of a missing cancel button, so an
  // index that was never written stands out.
  int index = -2;
  bool confirmed = false;
  std::any tag;
};

class DialogTest : public platform::ui::testing::ViewTest {
 protected:
  // Clears away dialogs that a test left open, then restores the profile, which is global and
  // would leak into the next test. The base teardown runs last because the dialogs are closed
  // while its window setup still stands.
  void TearDown() override {
    for (auto& alert : AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(-1, false);
    for (auto& sheet : ActionSheet::visibleSheets())
      sheet->dismissWithClickedButtonIndex(-1, false);
    DeviceProfile::setCurrent(saved_);
    ViewTest::TearDown();
  }

  // Changes the profile first and then builds a matching window, 320 wide. Making it the key
  // window matters: dialogs shown without a view go to root(), which prefers the key window.
  void useDevice(double screenHeight, const std::string& version) {
    DeviceProfile profile = saved_;
    profile.screenHeight = screenHeight;
    profile.systemVersion = version;
    DeviceProfile::setCurrent(profile);
    window_ = std::make_shared<Window>(Rect::make(0, 0, 320, screenHeight));
    window_->makeKeyAndVisible();
  }

  // Stores the date as seconds and also checks that the picker handed over shows that same date.
  // The lambda captures the fixture, so it must not be called after the test has ended.
  DatePickerCallback recordDate() {
    return [this](const std::shared_ptr<platform::ui::DatePicker>& picker, platform::Date date,
                  const std::any& tag) {
      ++answer_.calls;
      answer_.item = Value(date.secondsSince1970);
      answer_.tag = tag;
      EXPECT_EQ(picker->date().secondsSince1970, date.secondsSince1970);
    };
  }

  // Read when the fixture is constructed, before a test can call useDevice, so it holds the
  // untouched profile.
  const DeviceProfile saved_ = DeviceProfile::current();
  Answer answer_;
};

TEST_F(DialogTest, TheDatePickerSlidesUpToItsPlaceForTheScreenAndSystem) {
  struct Case {
    double screenHeight;
    const char* version;
    Rect start;
    Rect end;
    Color background;
  };
  // The panel is 320 high and starts just below the screen. Its final y is the screen height less
  // 320: 568 gives 248 and 480 gives 160. The light background is expected for 7.0 and 7.1, the
  // dark one for both 6.1 and 8.0.
  const Case cases[] = {
      {568, "7.1", Rect::make(0, 568, 320, 320), Rect::make(0, 248, 320, 320),
       Color::rgb(239, 239, 244)},
      {480, "7.0", Rect::make(0, 480, 320, 320), Rect::make(0, 160, 320, 320),
       Color::rgb(239, 239, 244)},
      {480, "6.1", Rect::make(0, 480, 320, 320), Rect::make(0, 160, 320, 320),
       Color::rgb(40, 42, 57)},
      {568, "8.0", Rect::make(0, 568, 320, 320), Rect::make(0, 248, 320, 320),
       Color::rgb(40, 42, 57)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.screenHeight << " " << c.version);
    useDevice(c.screenHeight, c.version);
    auto picker = showDatePickerWithInitDate(platform::Date{1000}, nullptr, DatePickerMode::Time,
                                             recordDate(), 5);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->superview(), window_) << "no view: the key window";
    EXPECT_EQ(picker->backgroundColor(), c.background);
    // Reads the frame as shown at this moment of the animation. The view's own frame may already
    // hold the end value.
    EXPECT_EQ(platform::ui::presentationFrame(*picker), c.start);
    // Index 0 is the bottom of the stack, so this also checks that the mask lies under the panel.
    auto mask = std::dynamic_pointer_cast<Control>(window_->subviews().at(0));
    ASSERT_NE(mask, nullptr);
    EXPECT_DOUBLE_EQ(platform::ui::presentationAlpha(*mask), 0);
    runFor(1);
    EXPECT_EQ(platform::ui::presentationFrame(*picker), c.end);
    EXPECT_DOUBLE_EQ(platform::ui::presentationAlpha(*mask), 0.5);
    EXPECT_EQ(mask->frame(), window_->bounds());
    // Closes the panel before the next case; running the clock lets the slide-out end and remove
    // panel and mask.
    picker->cancelButtonWasClicked();
    runFor(1);
  }
  // The record is not reset between cases, so this covers the cancels of all four.
  EXPECT_EQ(answer_.calls, 0);
}

TEST_F(DialogTest, TheMaskAndTheConfirmButtonDeliverTheDateAndCancelDeliversNothing) {
  enum class Act { TapMask, Confirm, Cancel };
  struct Case {
    const char* name;
    Act act;
    int calls;
    // False passes a null callback, which must let the panel close normally with nothing to
    // report.
    bool withCallback = true;
  };
  useDevice(568, "7.1");
  for (const Case& c : {Case{"mask", Act::TapMask, 1}, Case{"confirm", Act::Confirm, 1},
                        Case{"cancel", Act::Cancel, 0},
                        Case{"confirm without a callback", Act::Confirm, 0, false}}) {
    SCOPED_TRACE(c.name);
    answer_ = {};
    // A container of its own, so that an empty subview list at the end proves that both the panel
    // and the mask were removed.
    auto container = std::make_shared<View>(window_->bounds());
    window_->addSubview(container);
    auto picker =
        showDatePickerWithInitDate(platform::Date{86400 * 400}, container, DatePickerMode::Date,
                                   c.withCallback ? recordDate() : nullptr, std::string("t"));
    ASSERT_NE(picker, nullptr);
    // Weak, so that watching the delegate does not itself keep it alive.
    std::weak_ptr<ActionSheetWithDatePickerDelegate> delegate = picker->delegate();
    ASSERT_NE(std::dynamic_pointer_cast<UIDatePickerAnimationDelegate>(picker->delegate()),
              nullptr);
    runFor(1);
    // Taken from the panel rather than from the date passed in, because the callback reports what
    // the picker holds at the end.
    const double shown = picker->datePicker()->date().secondsSince1970;
    switch (c.act) {
      case Act::TapMask:
        // The panel begins at 568 - 320 = 248, so a point at y = 40 hits only the mask.
        ASSERT_TRUE(window_->tap({160, 40}));  // above the panel
        break;
      case Act::Confirm:
        // The tap takes a point in the window, so the button's bounds are converted to window
        // coordinates before the centre is taken.
        ASSERT_TRUE(window_->tap(picker->confirmButton()
                                     ->convertRect(picker->confirmButton()->bounds(), nullptr)
                                     .center()));
        break;
      case Act::Cancel:
        ASSERT_TRUE(window_->tap(picker->cancelButton()
                                     ->convertRect(picker->cancelButton()->bounds(), nullptr)
                                     .center()));
        break;
    }
    // The click only starts the slide; the report comes from animationDidStop when the slide has
    // ended.
    EXPECT_EQ(answer_.calls, 0) << "nothing before the slide-out has finished";
    runFor(1);
    EXPECT_EQ(answer_.calls, c.calls);
    if (c.calls) {
      EXPECT_EQ(answer_.item.asReal(), shown);
      EXPECT_EQ(std::any_cast<std::string>(answer_.tag), "t");
    }
    EXPECT_TRUE(container->subviews().empty()) << "panel and mask are gone";
    // Drops the test's own hold on the panel. If the delegate still lives after this, something
    // else, such as the mask's handler or the animation, is holding it.
    picker.reset();
    EXPECT_TRUE(delegate.expired()) << "the delegate object outlived its dialog";
    // A further tap where the mask was reaches nothing of the dialog.
    window_->tap({160, 40});
    runFor(1);
    // The count must stay the same: neither a late tap nor further animation time may report
    // again.
    EXPECT_EQ(answer_.calls, c.calls);
    container->removeFromSuperview();
  }
}

TEST_F(DialogTest, TheMaskTakesNoTouchBeforeThePanelIsUp) {
  auto picker =
      showDatePickerWithInitDate(std::nullopt, nullptr, DatePickerMode::Time, recordDate());
  ASSERT_NE(picker, nullptr);
  // Tapped before any time has passed. The mask gets its touch handler only when the slide-in
  // ends, so this touch must do nothing.
  window_->tap({160, 40});
  runFor(1);
  EXPECT_EQ(answer_.calls, 0);
  EXPECT_EQ(picker->superview(), window_) << "a touch during the slide-in closed the picker";
  // Shows that the ignored touch left the panel usable: confirming now still gives exactly one
  // report.
  picker->confirmButtonWasClicked();
  runFor(1);
  EXPECT_EQ(answer_.calls, 1);
}

TEST_F(DialogTest, WithNoViewAndNoWindowNothingIsShown) {
  window_.reset();
  // Dropping window_ alone is not enough, as the application keeps its own window list; root()
  // must be null for this test to mean anything.
  platform::ui::Application::shared().reset();
  ASSERT_EQ(root(), nullptr);
  EXPECT_EQ(showDatePickerWithInitDate(std::nullopt, nullptr, DatePickerMode::Time, recordDate()),
            nullptr);
  EXPECT_EQ(showActionSheetWithTitle("T", {Value("A")}, "Cancel", nullptr, {}), nullptr);
  EXPECT_TRUE(ActionSheet::visibleSheets().empty());
  // Gives a slide started by mistake the time to end and report.
  runFor(1);
  EXPECT_EQ(answer_.calls, 0);
}

TEST_F(DialogTest, AnActionSheetAnswersWithTheItemOfTheButtonOnce) {
  struct Case {
    const char* name;
    int tap;         // -1: the system cancels the sheet
    Value expected;  // null: the cancel answer
  };
  // Cancel is appended after the items, so with A and B it has index 2. Tapping it and a cancel by
  // the system must both answer null, though they reach the delegate through different methods.
  for (const Case& c : {Case{"B", 1, Value("B")}, Case{"A", 0, Value("A")},
                        Case{"cancel", 2, Value()}, Case{"system", -1, Value()}}) {
    SCOPED_TRACE(c.name);
    answer_ = {};
    auto sheet = showActionSheetWithTitle(
        "Pick", {Value("A"), Value("B")}, "Cancel", nullptr,
        [this](ActionSheet&, const Value& item, const std::any& tag) {
          ++answer_.calls;
          answer_.item = item;
          answer_.tag = tag;
        },
        7);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->hostView(), window_);
    ASSERT_EQ(sheet->numberOfButtons(), 3);
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), "A");
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), "B");
    EXPECT_EQ(sheet->buttonTitleAtIndex(2), "Cancel");
    EXPECT_EQ(sheet->cancelButtonIndex(), 2);
    std::weak_ptr<platform::ui::ActionSheetDelegate> delegate = sheet->delegate();
    ASSERT_FALSE(delegate.expired());
    if (c.tap >= 0) {
      ASSERT_TRUE(sheet->answer(c.tap));
    } else {
      ASSERT_TRUE(sheet->cancel());
    }
    // Checked together with the item, since for the two cancel cases the recorded item would be
    // null even if the callback had never run.
    EXPECT_EQ(answer_.calls, 1);
    EXPECT_EQ(answer_.item, c.expected);
    EXPECT_EQ(std::any_cast<int>(answer_.tag), 7);
    // The sheet is still held here, so expiry proves that answering released the delegate, not the
    // end of the sheet.
    EXPECT_TRUE(delegate.expired());
    EXPECT_EQ(sheet->delegate(), nullptr);
  }
}

TEST_F(DialogTest, SheetsTakeEmptyTextsAndNoCallbackWithoutFault) {
  auto host = std::make_shared<View>(window_->bounds());
  window_->addSubview(host);
  auto sheet =
      showActionSheetWithTitle("", {Value(), Value(""), Value(int64_t{3})}, std::nullopt, host, {});
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->hostView(), host);
  EXPECT_EQ(sheet->numberOfButtons(), 3);
  EXPECT_EQ(sheet->buttonTitleAtIndex(0), "");
  EXPECT_EQ(sheet->buttonTitleAtIndex(1), "");
  EXPECT_EQ(sheet->buttonTitleAtIndex(2), "3");
  EXPECT_EQ(sheet->cancelButtonIndex(), -1);
  EXPECT_TRUE(sheet->answer(2));
  EXPECT_FALSE(sheet->isVisible());
  // The delegate is detached even when there is no callback to call.
  EXPECT_EQ(sheet->delegate(), nullptr);
}

TEST_F(DialogTest, AlertButtonsAreTheOtherItemsThenTheCancelItem) {
  struct Case {
    int tap;
    Value item;
  };
  // The other items come first and the cancel item last. Index 2 lies past the end of the two
  // other items, yet it answers C because it equals the cancel index, which is compared first.
  for (const Case& c : {Case{0, Value("X")}, Case{1, Value("Y")}, Case{2, Value("C")}}) {
    SCOPED_TRACE(c.tap);
    answer_ = {};
    auto alert = showAlertWithTitle(
        "Title", "Message", Value("C"), {Value("X"), Value("Y")},
        [this](AlertView&, const Value& item, int index, const std::any& tag) {
          ++answer_.calls;
          answer_.item = item;
          answer_.index = index;
          answer_.tag = tag;
        },
        std::string("tag"));
    ASSERT_TRUE(alert->isVisible());
    ASSERT_EQ(alert->numberOfButtons(), 3);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "X");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "Y");
    EXPECT_EQ(alert->buttonTitleAtIndex(2), "C");
    EXPECT_EQ(alert->cancelButtonIndex(), 2);
    EXPECT_EQ(alert->message(), "Message");
    ASSERT_TRUE(alert->answer(c.tap));
    EXPECT_EQ(answer_.calls, 1);
    EXPECT_EQ(answer_.item, c.item);
    // The callback gets the raw button index as well, so callers can tell apart buttons whose
    // items are equal.
    EXPECT_EQ(answer_.index, c.tap);
    EXPECT_EQ(std::any_cast<std::string>(answer_.tag), "tag");
    EXPECT_EQ(alert->delegate(), nullptr);
  }
}

TEST_F(DialogTest, AnIndexThatNamesNoItemAnswersNull) {
  std::vector<Value> items;
  auto sheet = showActionSheetWithTitle(
      "Pick", {Value("A")}, std::nullopt, nullptr,
      [&](ActionSheet&, const Value& item, const std::any&) { items.push_back(item); });
  // Calls the delegate directly, to pass an index that no button of this sheet has: 5 with a
  // single item.
  sheet->delegate()->actionSheetClickedButtonAtIndex(*sheet, 5);
  auto alert = showAlertWithTitle(
      "Title", "Message", Value(), {Value("X")},
      [&](AlertView&, const Value& item, int, const std::any&) { items.push_back(item); });
  // Uses -3 because -1 can be the cancel index of a dialog without a cancel button, and would then
  // take the cancel branch instead of the range check.
  alert->delegate()->alertViewClickedButtonAtIndex(*alert, -3);
  EXPECT_EQ(items, (std::vector<Value>{Value(), Value()}));
}

TEST_F(DialogTest, TheConfirmFormReportsWhetherOKWasChosen) {
  // The confirming item takes index 0 and the cancel item index 1, so only a tap on 0 may report
  // true.
  for (const auto& [tap, confirmed] : {std::pair{0, true}, std::pair{1, false}}) {
    SCOPED_TRACE(tap);
    answer_ = {};
    auto alert = showConfirmAlertWithTitle("Title", "Sure?", Value("No"), Value("Yes"),
                                           [this](AlertView&, bool yes, const std::any&) {
                                             ++answer_.calls;
                                             answer_.confirmed = yes;
                                           });
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "Yes");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "No");
    ASSERT_TRUE(alert->answer(tap));
    EXPECT_EQ(answer_.calls, 1);
    EXPECT_EQ(answer_.confirmed, confirmed);
  }
}

TEST_F(DialogTest, SimpleAlertsHaveOneButtonAndTheSystemCancelReportsNothing) {
  auto alert = showSimpleAlertWithTitle(
      "Title", "Message", Value("Fine"),
      [this](AlertView&, const std::any& tag) {
        ++answer_.calls;
        answer_.tag = tag;
      },
      3);
  ASSERT_EQ(alert->numberOfButtons(), 1);
  EXPECT_EQ(alert->buttonTitleAtIndex(0), "Fine");
  // The single button counts as an ordinary item, not as the cancel button, so tapping it is an
  // answer.
  EXPECT_EQ(alert->cancelButtonIndex(), -1);
  std::weak_ptr<platform::ui::AlertViewDelegate> delegate = alert->delegate();
  // A cancel by the system skips the callback, unlike with a sheet, which answers null. The
  // delegate must still be released.
  ASSERT_TRUE(alert->cancel());
  EXPECT_EQ(answer_.calls, 0);
  EXPECT_TRUE(delegate.expired()) << "the cancelled alert kept its delegate object";

  // Without a button item the title falls back to "OK", and answering without a callback must work
  // too.
  auto ok = showSimpleAlertWithTitle("Title", "Message");
  EXPECT_EQ(ok->buttonTitleAtIndex(0), "OK");
  EXPECT_TRUE(ok->answer(0));
  auto untitled = showSimpleAlertWithMessage("Message only");
  // The title is empty and the text goes to the message, not the other way round.
  EXPECT_EQ(untitled->title(), "");
  EXPECT_EQ(untitled->message(), "Message only");
  EXPECT_TRUE(untitled->answer(0));
}

}  // namespace
}  // namespace tidora
