/*
 * Checks how ShareCompleteView places its columns, which suggestions it offers, what its buttons
 * set off, and how its streak and its ownership end. Each test builds a panel through the fixture,
 * drives it with public calls or simulated control events, and reads back frames, colours and
 * flags. Screen profile, language and random source are shared state, so the fixture puts them
 * back after each test, while a test that depends on particular user defaults sets them itself.
 * Timed checks move the run loop with runTo to moments just before and just after a deadline.
 */
#include "src/clean/ShareCompleteView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/TextMetrics.h"
#include "publish/ZNCommon/common.h"
#include "src/clean/BigButtonView.h"
#include "src/clean/CleanFinishedButton.h"
#include "src/clean/MainWidgetTestSupport.h"

namespace tidora {
namespace {

using platform::Value;
using platform::ui::Color;
using platform::ui::Label;
using platform::ui::Rect;
using platform::ui::View;

// An empty `image` leaves "key_image" out of the entry altogether, so the column is one without an
// icon rather than one naming an empty picture.
Value column(const char* title, const char* number, const char* unit, const char* image = "") {
  Value::Dictionary entry{{"key_title", title}, {"key_number", number}, {"key_unit", unit}};
  if (*image) entry["key_image"] = image;
  return entry;
}

// Fixes the language to English so that texts and their measured widths do not depend on the
// machine, and keeps the device profile found at the start to restore it.
class ShareCompleteViewTest : public testing::MainWidgetTest {
 protected:
  void SetUp() override {
    MainWidgetTest::SetUp();
    platform::Bundle::setLanguage("en");
  }
  // The random source goes first because a test may have left one that refers to its own locals.
  // The screen cache is reset after the profile is restored; otherwise values taken from a test's
  // height could reach the next test.
  void TearDown() override {
    ShareCompleteView::setRandomSource({});
    platform::Bundle::setLanguage("");
    MainWidgetTest::TearDown();
    platform::DeviceProfile::setCurrent(saved_);
    common::resetScreenCacheForTesting();
  }

  // Starts from the saved profile and not the current one, so repeated calls change nothing but
  // the height. The cache reset must follow setCurrent for the new height to be read.
  void useScreen(double height) {
    platform::DeviceProfile profile = saved_;
    profile.screenHeight = height;
    platform::DeviceProfile::setCurrent(profile);
    common::resetScreenCacheForTesting();
  }

  // The height starts at 0, as for a closed panel, so the expected positions inside it cannot
  // depend on how far it is open.
  static std::shared_ptr<ShareCompleteView> panel(bool memory = true) {
    auto view = ShareCompleteView::create(Rect::make(0, 232, 320, 0));
    view->setIsMemoryClean(memory);
    return view;
  }

  // The labels the columns put on the background, in order.
  static std::vector<std::shared_ptr<Label>> labels(const ShareCompleteView& view) {
    // Each column adds three labels in the order caption, figure, unit, so column i has them at
    // 3i, 3i + 1 and 3i + 2. Separators and icons are not labels and drop out here.
    std::vector<std::shared_ptr<Label>> found;
    for (const auto& subview : view.bgView()->subviews()) {
      if (auto label = std::dynamic_pointer_cast<Label>(subview)) found.push_back(label);
    }
    return found;
  }

  const platform::DeviceProfile saved_ = platform::DeviceProfile::current();
};

TEST_F(ShareCompleteViewTest, FourColumnsShareTheWidthWithFigureAndUnitCentredTogether) {
  auto view = panel();
  view->configViewWithArrayData({column("Released", "312", "MB"), column("Faster", "250", "%"),
                                 column("Beats", "87", "%"), column("Total", "1.0", "GB")});
  const auto found = labels(*view);
  ASSERT_EQ(found.size(), 12u);
  // Four columns of 70.25 points share 281 points, starting 4 points in: their left edges are 4,
  // 74.25, 144.5 and 214.75.
  const double c = 70.25;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const double m = c * i;
    const auto& caption = found[3 * i];
    const auto& figure = found[3 * i + 1];
    const auto& unit = found[3 * i + 2];
    EXPECT_EQ(caption->frame(), Rect::make(m + 4, 10, c, 20));
    EXPECT_EQ(caption->font().pointSize(), 11);
    // A figure's bottom edge is fixed at 51 and its unit's at 49.5, whatever the height of their
    // text, so figures of different sizes still line up.
    EXPECT_DOUBLE_EQ(figure->frame().maxY(), 51) << "figures stand on one line";
    EXPECT_DOUBLE_EQ(unit->frame().maxY(), 49.5);
    EXPECT_EQ(unit->frame().origin.x, figure->frame().maxX());
    const double size = platform::ui::sizeWithFont(figure->text(), figure->font()).width;
    EXPECT_EQ(figure->frame().size.width, size) << "measured in the figure's font";
    // The gap left of the figure must equal the gap right of the unit. Both come from sums of
    // measured widths, so rounding is allowed for.
    EXPECT_NEAR(figure->frame().origin.x - (m + 4), (m + 4 + c) - unit->frame().maxX(), 1e-9);
  }
  int separators = 0;
  for (const auto& subview : view->bgView()->subviews()) {
    if (std::dynamic_pointer_cast<Label>(subview)) continue;
    // A separator is 1 point wide and centred on a column boundary: the first runs from 73.75 to
    // 74.75 around 74.25. Four columns need three, with none at the outer edges.
    EXPECT_EQ(subview->frame(), Rect::make(c * (separators + 1) + 3.5, 2, 1, 55));
    EXPECT_EQ(subview->backgroundColor(), Color(1, 1, 1, 0.4));
    ++separators;
  }
  EXPECT_EQ(separators, 3);
}

TEST_F(ShareCompleteViewTest, WideFiguresIconsAndBadEntries) {
  auto view = panel();
  // One entry for each odd case: a figure too wide for its column, an icon, a value that is no
  // dictionary, and a dictionary whose number is an integer and whose other keys are absent.
  view->configViewWithArrayData({column("Total", "1234567890123", "MB"),
                                 column("Saved", "5", "MB", "share.png"), Value("not a column"),
                                 Value::Dictionary{{"key_number", int64_t{12}}}});
  const auto found = labels(*view);
  // Bad entries still take up their column with three labels, so the good ones keep their places
  // and widths.
  ASSERT_EQ(found.size(), 12u);
  // Centring gives a negative margin when the text is wider than 70.25 points, so it spills over
  // on both sides instead of being shrunk or cut to the column.
  EXPECT_LT(found[1]->frame().origin.x, 4) << "wider than its column: starts left of it";
  // The icon before the figure: both shifted by 10 and 20 points from the centred place.
  const double m = 70.25;
  // `m` serves both as the column's width and as the left offset of column 1, and `b` is the
  // margin the figure and unit would have without an icon. The 20-point icon moves the start left
  // by 10 and the figure right by 10, which keeps all three centred.
  const double b = (m - found[4]->frame().size.width - found[5]->frame().size.width) / 2;
  EXPECT_DOUBLE_EQ(found[4]->frame().origin.x, m + b - 10 + 20 + 4);
  bool iconFound = false;
  for (const auto& subview : view->bgView()->subviews()) {
    if (subview->frame() == Rect::make(m + b - 10 + 4, 32, 20, 16)) iconFound = true;
  }
  EXPECT_TRUE(iconFound);
  // Labels 6 to 11 belong to the two bad columns; the integer 12 must read as empty and not be
  // turned into text.
  for (size_t i = 6; i < found.size(); ++i) EXPECT_EQ(found[i]->text(), "") << i;

  auto empty = panel();
  empty->configViewWithArrayData({});
  EXPECT_TRUE(empty->bgView()->subviews().empty());
}

TEST_F(ShareCompleteViewTest, SuggestionsOfferWhatTheUserHasNotTriedYet) {
  enum Offer { kBoth, kStorage, kQuickBoost, kTip };
  // A null Value means the key stays unset. The last row stores a dictionary and a string where a
  // boolean and a date belong, and expects the same offer as when neither was used.
  const struct {
    const char* name;
    Value storageClean;  // "Tidora_StorageClean"
    Value lastRun;       // "boostnow.lastrundate"
    bool content;
    Offer offer;
  } cases[] = {
      {"neither", Value(), Value(), true, kBoth},
      {"quick boost used", Value(), Value(platform::Date(1.7e9)), true, kStorage},
      {"storage used", Value(true), Value(), false, kQuickBoost},
      {"both, figures", Value(true), Value(platform::Date(1.7e9)), true, kTip},
      {"both, no need", Value(true), Value(platform::Date(1.7e9)), false, kTip},
      {"other types", Value(Value::Dictionary{{"a", 1}}), Value("2014-01-01"), true, kBoth},
  };
  for (const double screen : {568.0, 480.0}) {
    useScreen(screen);
    // The suggestion row starts 5 points higher on the 480-point screen than on the 568-point one.
    const double y = screen == 568 ? 98 : 93;
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << " " << screen);
      auto& defaults = platform::UserDefaults::standard();
      // Both keys are cleared before each case, since a value stored by the row before would
      // change the offer.
      defaults.remove("Tidora_StorageClean");
      defaults.remove("boostnow.lastrundate");
      if (!c.storageClean.isNull()) defaults.setObject("Tidora_StorageClean", c.storageClean);
      if (!c.lastRun.isNull()) defaults.setObject("boostnow.lastrundate", c.lastRun);
      auto view = panel();
      if (c.content) {
        view->showContentView();
      } else {
        view->showNoNeedClearView();
      }
      // Read before showButton, which lifts the no-need view by 20 points when it adds buttons and
      // leaves it in place for a tip.
      const double noNeedY = view->noNeedView()->frame().origin.y;
      view->showButton();

      EXPECT_EQ(view->storageButton() != nullptr, c.offer == kBoth);
      EXPECT_EQ(view->quickBoostButton() != nullptr, c.offer == kBoth);
      EXPECT_EQ(view->bigButton() != nullptr, c.offer == kStorage || c.offer == kQuickBoost);
      EXPECT_EQ(view->tipLabel() != nullptr, c.offer == kTip);
      EXPECT_EQ(view->noNeedView()->frame().origin.y, noNeedY - (c.offer == kTip ? 0 : 20));
      // The streak runs along the share line of the figures, so it needs both the tip case and the
      // content view; a tip under the no-need message leaves it hidden.
      EXPECT_EQ(!view->flashImageView()->isHidden(), c.offer == kTip && c.content);
      if (c.offer == kBoth) {
        // Two 141-point buttons with a 7-point gap span 15.5 to 304.5, the same 289 points that a
        // single big button takes, leaving equal margins in a width of 320.
        EXPECT_EQ(view->storageButton()->frame(), Rect::make(15.5, y, 141, 57));
        EXPECT_EQ(view->quickBoostButton()->frame(), Rect::make(163.5, y, 141, 57));
        EXPECT_EQ(view->storageButton()->type(), CleanFinishedButton::kTypeStorageClean);
        EXPECT_EQ(view->quickBoostButton()->type(), CleanFinishedButton::kTypeQuickBoost);
        EXPECT_EQ(view->storageButton()->flashTimer(), nullptr) << "only the quick boost flashes";
        EXPECT_NE(view->quickBoostButton()->flashTimer(), nullptr);
      }
      if (view->bigButton()) {
        EXPECT_EQ(view->bigButton()->frame(), Rect::make(15.5, y, 289, 57));
        EXPECT_EQ(view->bigButton()->type(), c.offer == kStorage ? BigButtonView::kTypeStorageClean
                                                                 : BigButtonView::kTypeQuickBoost);
        EXPECT_NE(view->bigButton()->flashTimer(), nullptr);
      }
      if (view->tipLabel()) {
        EXPECT_EQ(view->tipLabel()->frame().origin.y, y);
      }
    }
  }
}

TEST_F(ShareCompleteViewTest, TheTipIsDrawnFromTheRandomSourceAndALongOneStartsLower) {
  platform::testing::ScopedTempDir bundle;
  // Own texts make the outcome independent of the shipped translations. The second tip is 120 wide
  // letters with no space, long enough to need the lower start.
  bundle.write("en.lproj/Localizable.strings",
               "\"tip_memoryTip1\" = \"Short tip\";\n"
               "\"tip_memoryTip2\" = \"" +
                   std::string(120, 'w') +
                   "\";\n"
                   "\"tip_memoryTip3\" = \"Third tip\";\n");
  platform::Bundle::setMainPath(bundle.path());
  useScreen(480);
  // The number is reduced modulo 3: 3 gives tip 0 again, and 0xffffffff (4294967295) divides
  // evenly, so it gives tip 0 as well. Treated as a signed -1 it would leave a remainder of -1,
  // which is no index. The long tip starts at 108, 15 points below the others; its text is not
  // compared.
  const struct {
    uint32_t random;
    const char* tip;
    double y;
  } cases[] = {{0, "Short tip", 93},
               {1, nullptr, 108},
               {2, "Third tip", 93},
               {3, "Short tip", 93},
               {0xffffffff, "Short tip", 93}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.random);
    // The source refers to `c`, which lives in `cases` and so outlasts every call made in the
    // loop.
    ShareCompleteView::setRandomSource([&c] { return c.random; });
    auto view = panel();
    view->addTipView();
    if (c.tip) {
      EXPECT_EQ(view->tipLabel()->text(), c.tip);
    }
    EXPECT_EQ(view->tipLabel()->frame(), Rect::make(15.5, c.y, 289, 52));
    EXPECT_EQ(view->tipLabel()->numberOfLines(), 0);
  }
  // Put back before `bundle` is destroyed at the end of the scope, so that the main path does not
  // go on naming a temporary directory.
  platform::Bundle::setMainPath({});
}

TEST_F(ShareCompleteViewTest, TheShareButtonPostsOnTheMemoryScreenAndOnlyCallsTheTargetElsewhere) {
  for (const bool memory : {true, false}) {
    SCOPED_TRACE(memory);
    auto view = panel(memory);
    view->showContentView();
    EXPECT_EQ(view->backgroundColor(), memory ? Color::rgb(6, 134, 73) : Color::rgb(17, 95, 177));
    int posted = 0, targeted = 0;
    // Declared after the counter its block refers to, so the token is destroyed first.
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        "shareClearMemory", nullptr, [&posted](const platform::Notification&) { ++posted; });
    view->setTarget(this, [&targeted](platform::ui::Control&) { ++targeted; });
    const auto& button = view->shareButton();
    EXPECT_EQ(button->tag(), ShareCompleteView::kShareButtonTag);
    // Touch-down dims the background to 0.4 and touch-up-inside brings it back to 1, so both
    // events are sent in the order of a real tap.
    button->sendActionsForControlEvents(platform::ui::kControlEventTouchDown);
    EXPECT_EQ(view->bgView()->alpha(), 0.4);
    button->sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
    EXPECT_EQ(view->bgView()->alpha(), 1);
    EXPECT_EQ(posted, memory ? 1 : 0);
    // The owner's target is called on both screens; only the notification depends on
    // isMemoryClean.
    EXPECT_EQ(targeted, 1);
  }
}

TEST_F(ShareCompleteViewTest, TheQuickBoostSuggestionAsksForTheGuideWithTouchesHeldBriefly) {
  int guides = 0;
  std::vector<std::string> tracked;
  MainScreenHooks::shared().trackFuncUsing =
      [&tracked](const std::string& name, const std::string&) { tracked.push_back(name); };
  bool switched = false;
  MainScreenHooks::shared().switchToStorageClean = [&switched] { switched = true; };
  auto token = platform::NotificationCenter::defaultCenter().addObserver(
      "knotification_memory_jumptoboostnowguide", nullptr,
      [&guides](const platform::Notification&) { ++guides; });
  auto& application = platform::ui::Application::shared();
  auto view = panel();
  view->showContentView();
  // With neither feature used, showButton offers both, which is what gives the test a quick boost
  // button to tap.
  view->showButton();
  ASSERT_NE(view->quickBoostButton(), nullptr);

  view->quickBoostButton()->button()->sendActionsForControlEvents(
      platform::ui::kControlEventTouchUpInside);
  EXPECT_EQ(guides, 1);
  EXPECT_TRUE(application.isIgnoringInteractionEvents());
  // The end of the 0.5 s hold must not depend on the panel: if it were tied to the panel's life,
  // the whole application would stay deaf to touches. The checks at 0.49 s and 0.51 s bracket the
  // moment.
  view.reset();  // the screen lets the panel go as the guide comes in
  runTo(elapsed() + 0.49);
  EXPECT_TRUE(application.isIgnoringInteractionEvents());
  runTo(elapsed() + 0.02);
  EXPECT_FALSE(application.isIgnoringInteractionEvents()) << "touches come back all the same";

  view = panel();
  view->showButton();
  view->storageButton()->button()->sendActionsForControlEvents(
      platform::ui::kControlEventTouchUpInside);
  EXPECT_TRUE(switched);
  // The quick boost was tapped first, so its name comes first; each tap is tracked once.
  EXPECT_EQ(tracked, (std::vector<std::string>{"MemoryJumpToQuickBoost", "JumpToStorageClean"}));
}

TEST_F(ShareCompleteViewTest, TheStreakSweepsUntilStoppedThenItsHolderGoes) {
  auto view = panel();
  view->showContentView();
  view->startFlash();
  EXPECT_TRUE(view->flashHolder()->clipsToBounds());
  // Half of the first 1.2 s sweep. At 1.21 s the second has only just begun, so the streak is back
  // at the left.
  runTo(0.6);
  EXPECT_GT(platform::ui::presentationFrame(*view->flashImageView()).origin.x, -100);
  runTo(1.21);
  EXPECT_LT(platform::ui::presentationFrame(*view->flashImageView()).origin.x, 0)
      << "the next sweep starts from the left again";
  // Stopped early in the second sweep, which ends at 2.4 s; the checks at 2.39 s and 2.41 s show
  // that the clean-up waits for that end.
  view->stopFlash();
  runTo(2.39);
  EXPECT_NE(view->flashHolder()->superview(), nullptr) << "the sweep under way finishes";
  runTo(2.41);
  EXPECT_TRUE(view->flashImageView()->isHidden());
  EXPECT_FALSE(view->flashHolder()->clipsToBounds());
  EXPECT_EQ(view->flashHolder()->superview(), nullptr);
}

TEST_F(ShareCompleteViewTest, AReleasedPanelStopsWithEverythingItOwns) {
  // The baseline is taken before any panel exists, so the later comparison counts only what the
  // panels left in the run loop.
  const size_t pendingBefore = platform::RunLoop::main().pendingCount();
  platform::UserDefaults::standard().setBool("Tidora_StorageClean", true);
  // With the storage clean done, the first round gets the flashing quick boost button, and the
  // second, with the boost date set too, gets the tip and the sweeping streak.
  for (const bool withTip : {false, true}) {
    SCOPED_TRACE(withTip);
    if (withTip) {
      platform::UserDefaults::standard().setDate("boostnow.lastrundate", platform::Clock::now());
    }
    auto view = panel();
    view->showContentView();
    view->showButton();
    // Longer than one 1.2 s sweep, so at least one completion has run and started the next sweep
    // before the panel goes.
    runTo(elapsed() + 1.5);
    std::weak_ptr<ShareCompleteView> weak = view;
    // Empty in the tip round, where there is no big button, so the check on it below says
    // something only in the first round.
    std::weak_ptr<BigButtonView> button = view->bigButton();
    view.reset();
    EXPECT_TRUE(weak.expired()) << "the streak's completions must not keep the panel alive";
    EXPECT_TRUE(button.expired());
    // Long enough for one-shot work still queued to run out; a repeating timer left behind would
    // still be counted.
    runTo(elapsed() + 5);
    EXPECT_EQ(platform::RunLoop::main().pendingCount(), pendingBefore);
  }
}

}  // namespace
}  // namespace tidora
