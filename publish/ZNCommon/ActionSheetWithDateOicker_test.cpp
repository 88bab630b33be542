/*
 * Builds the date panel in a test window under a chosen system version and checks its layout, its
 * button faces and where its answers go. DatePanelTest holds the shared set-up: build() sets the
 * version before creating the panel, and TearDown() puts the device profile back. Two fixtures
 * derived from it run tables of cases, one for the action sheet and tab bar answers, the other for
 * the look on each version. A counting delegate records what the panel reports.
 */
#include "publish/ZNCommon/ActionSheetWithDateOicker.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewTestSupport.h"
#include "publish/ZNCommon/common.h"

namespace tidora {
namespace {

using platform::DeviceProfile;
using platform::ui::Color;
using platform::ui::DatePickerMode;
using platform::ui::Image;
using platform::ui::kControlStateHighlighted;
using platform::ui::kControlStateNormal;
using platform::ui::Rect;

// Keeps the two answers apart, so a test can see both that the right call came and that the other
// did not.
class CountingDelegate : public ActionSheetWithDatePickerDelegate {
 public:
  void confirmButtonClicked() override { ++confirms; }
  void cancelButtonClicked() override { ++cancels; }
  int confirms = 0;
  int cancels = 0;
};

// A panel filling the test window, on the system version each test asks for.
class DatePanelTest : public platform::ui::testing::ViewTest {
 protected:
  // The device profile is shared by the whole process, so it must be restored or the next test
  // would start on this test's version. The base class is torn down last, after the fixture has
  // let go of its panel.
  void TearDown() override {
    panel_.reset();
    DeviceProfile::setCurrent(saved_);
    ViewTest::TearDown();
  }

  void build(const std::string& version, std::optional<platform::Date> date = std::nullopt) {
    DeviceProfile profile = saved_;
    profile.systemVersion = version;
    // Has to come before the panel is made: the constructor reads the version once and does not
    // restyle the buttons later.
    DeviceProfile::setCurrent(profile);
    // A height of 320 leaves room for the cancel button, which ends at 270 + 43 = 313.
    panel_ = std::make_shared<ActionSheetWithDateOicker>(Rect::make(0, 0, 320, 320),
                                                         DatePickerMode::Date, date);
    window_->addSubview(panel_);
  }

  // Taken when the fixture is created, before build() can change the profile, so it holds the
  // version to return to.
  const DeviceProfile saved_ = DeviceProfile::current();
  std::shared_ptr<ActionSheetWithDateOicker> panel_;
  std::shared_ptr<CountingDelegate> delegate_ = std::make_shared<CountingDelegate>();
};

TEST_F(DatePanelTest, BuildsThePickerAndTwoButtons) {
  // 365 days after the epoch is the start of 1971 in UTC, a date the picker would hardly show by
  // itself, so finding it proves that the argument was used.
  build("6.1", platform::Date{86400.0 * 365});
  // Asked for 60 points high, the picker keeps the toolkit's own height, which still ends above
  // the confirm button.
  const Rect picker = panel_->datePicker()->frame();
  EXPECT_EQ(picker.origin, (platform::ui::Point{0, 0}));
  EXPECT_EQ(picker.size.width, 320);
  EXPECT_LE(picker.origin.y + picker.size.height, 220);
  EXPECT_EQ(panel_->datePicker()->datePickerMode(), DatePickerMode::Date);
  EXPECT_EQ(panel_->datePicker()->date().secondsSince1970, 86400.0 * 365);
  EXPECT_EQ(panel_->confirmButton()->frame(), Rect::make(20, 220, 280, 43));
  EXPECT_EQ(panel_->cancelButton()->frame(), Rect::make(20, 270, 280, 43));
  EXPECT_EQ(panel_->confirmButton()->titleForState(kControlStateNormal),
            platform::Bundle::main().localizedString("ok"));
  EXPECT_EQ(panel_->cancelButton()->titleForState(kControlStateNormal),
            platform::Bundle::main().localizedString("cancel"));
  EXPECT_EQ(panel_->confirmButton()->titleLabel()->font().pointSize(), 19);
  EXPECT_EQ(panel_->backgroundColor(), Color::clear());
}

TEST_F(DatePanelTest, TappedButtonsReachTheDelegate) {
  build("6.1");
  panel_->setDelegate(delegate_);
  // The buttons span x from 20 to 300. The confirm button covers y from 220 to 263 and the cancel
  // button from 270 to 313, so 240 and 290 fall well inside them.
  ASSERT_TRUE(window_->tap({160, 240}));
  EXPECT_EQ(delegate_->confirms, 1);
  EXPECT_EQ(delegate_->cancels, 0);
  ASSERT_TRUE(window_->tap({160, 290}));
  // Checked again to show that the second tap did not count as another confirm.
  EXPECT_EQ(delegate_->confirms, 1);
  EXPECT_EQ(delegate_->cancels, 1);
}

TEST_F(DatePanelTest, WithoutADelegateTheButtonsDoNothing) {
  build("6.1");
  // The tap still lands on a button and is reported as handled, although nobody listens. The
  // remaining calls have no result to compare; the test passes when none of them touches the null
  // delegate.
  EXPECT_TRUE(window_->tap({160, 240}));
  EXPECT_TRUE(window_->tap({160, 290}));
  panel_->onTabBarControllerWillJumpToViewController();
  platform::ui::ActionSheet sheet;
  panel_->actionSheetClickedButtonAtIndex(sheet, 0);
  panel_->actionSheetCancel(sheet);
}

TEST_F(DatePanelTest, AButtonThatOutlivesItsPanelCallsNothing) {
  build("6.1");
  panel_->setDelegate(delegate_);
  // This extra owner keeps the button alive once its panel is destroyed.
  const auto confirm = panel_->confirmButton();
  // The window holds the panel too, so without this step the reset below would not destroy it and
  // the destructor would not run.
  panel_->removeFromSuperview();
  panel_.reset();
  // The event is sent to the button directly, since it is no longer in the window and cannot be
  // tapped.
  confirm->sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
  EXPECT_EQ(delegate_->confirms, 0);
}

struct SheetCase {
  const char* name;
  int index;  // -100: the sheet's cancel; -200: the tab bar switch
  int confirms, cancels;
};

// GoogleTest finds this overload through the argument's type and prints the case's name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const SheetCase& c, std::ostream* out) {
  *out << c.name;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one that DatePanelTest already has.
class DatePanelSheetTest : public DatePanelTest, public ::testing::WithParamInterface<SheetCase> {};

TEST_P(DatePanelSheetTest, AnswersForTheSheetAndTheTabBar) {
  const SheetCase& c = GetParam();
  build("7.0");
  panel_->setDelegate(delegate_);
  platform::ui::ActionSheet sheet;
  if (c.index == -100) {
    EXPECT_TRUE(panel_->respondsToActionSheetCancel());
    panel_->actionSheetCancel(sheet);
  } else if (c.index == -200) {
    panel_->onTabBarControllerWillJumpToViewController();
  } else {
    panel_->actionSheetClickedButtonAtIndex(sheet, c.index);
  }
  // Both counters are compared in every case, so an index that should do nothing must leave 0 and
  // 0.
  EXPECT_EQ(delegate_->confirms, c.confirms);
  EXPECT_EQ(delegate_->cancels, c.cancels);
}

// -1 is tested as an ordinary index, which is why the two special cases use -100 and -200. The
// names are free of spaces and dots because GoogleTest allows only letters, digits and underscores
// in them.
INSTANTIATE_TEST_SUITE_P(Answers, DatePanelSheetTest,
                         ::testing::Values(SheetCase{"ButtonZeroConfirms", 0, 1, 0},
                                           SheetCase{"ButtonOneCancels", 1, 0, 1},
                                           SheetCase{"ButtonTwoDoesNothing", 2, 0, 0},
                                           SheetCase{"NegativeIndexDoesNothing", -1, 0, 0},
                                           SheetCase{"SheetCancelCancels", -100, 0, 1},
                                           SheetCase{"TabBarSwitchCancels", -200, 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LookCase {
  const char* version;
  bool ios7Look;
};

void PrintTo(const LookCase& c, std::ostream* out) {
  *out << c.version;
}

class DatePanelLookTest : public DatePanelTest, public ::testing::WithParamInterface<LookCase> {};

TEST_P(DatePanelLookTest, ButtonFacesFollowTheSystemVersion) {
  const LookCase& c = GetParam();
  build(c.version);
  for (const auto& button : {panel_->confirmButton(), panel_->cancelButton()}) {
    const auto normal = button->backgroundImageForState(kControlStateNormal);
    const auto highlighted = button->backgroundImageForState(kControlStateHighlighted);
    ASSERT_NE(normal, nullptr);
    ASSERT_NE(highlighted, nullptr);
    // Making a face stretchable yields an image of its own, so this branch compares pixels and cap
    // insets. The other branch expects the very image that Image::named() answers, as it is set
    // unchanged.
    if (c.ios7Look) {
      const auto face = Image::named("confirmback_ios7.png");
      ASSERT_NE(face, nullptr);
      EXPECT_EQ(normal->pixels(), face->pixels());
      EXPECT_EQ(highlighted->pixels(), Image::named("confirmback_ios7_selected.png")->pixels());
      EXPECT_EQ(normal->capInsets(), (platform::ui::EdgeInsets{0, 4, 45, 4}));
      EXPECT_EQ(button->titleColorForState(kControlStateNormal), Color::rgb(0, 122, 255));
    } else {
      EXPECT_EQ(normal, Image::named("confirmback.png"));
      EXPECT_EQ(highlighted, Image::named("confirmback_selected.png"));
      EXPECT_EQ(button->titleColorForState(kControlStateNormal), Color::black());
      EXPECT_EQ(button->titleColorForState(kControlStateHighlighted), Color::white());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, DatePanelLookTest,
                         ::testing::Values(LookCase{"6.1", false}, LookCase{"7.0", true},
                                           LookCase{"7.1.2", true}, LookCase{"8.0", false},
                                           LookCase{"9.3", false}),
                         [](const auto& info) {
                           // Turns a version into a valid test name, as dots are not allowed
                           // there: "7.1.2" becomes "iOS7_1_2".
                           std::string name = std::string("iOS") + info.param.version;
                           for (char& ch : name) {
                             if (ch == '.') ch = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace tidora
