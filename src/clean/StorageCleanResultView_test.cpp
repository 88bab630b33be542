/*
 * Checks the result page of the storage clean against exact frames, texts, pictures and
 * notifications. The tests steer the page through shared state (user defaults, the language, the
 * main screen's hooks and a fixed random source), call its methods and read its direct subviews
 * back. Several tests show one page more than once, so their counts of labels also prove that a
 * new show takes the old content away. Expected texts go through the same bundle as the page,
 * which ties the tests to keys and not to wording.
 */
#include "src/clean/StorageCleanResultView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/TextMetrics.h"
#include "publish/ZNCommon/common.h"
#include "src/clean/BeatUsers.h"
#include "src/clean/BigButtonView.h"
#include "src/clean/CleanFinishedButton.h"
#include "src/clean/MainWidgetTestSupport.h"
#include "src/clean/ShareCompleteView.h"

namespace tidora {
namespace {

using platform::Value;
using platform::ui::Label;
using platform::ui::Rect;
using testing::isImage;

std::string localized(const char* key) {
  return platform::Bundle::main().localizedString(key);
}

// The row of the buttons and the tip, and the places of the share panel and the suggestion box,
// which the 4-inch screen has lower.
double buttonRowY() {
  // The three places do not move by one shared offset: on the 4-inch screen this row is 27 points
  // lower, the share panel 22 and the suggestion box 24.
  return common::isIphone5orTouch5() ? 322 : 295;
}
double sharePanelY() {
  return common::isIphone5orTouch5() ? 224 : 202;
}
double suggestionBoxY() {
  return common::isIphone5orTouch5() ? 253.5 : 229.5;
}

// The base fixture is set up first and torn down last, so the language and the random source
// change only while it is in place.
class StorageCleanResultViewTest : public testing::MainWidgetTest {
 protected:
  void SetUp() override {
    MainWidgetTest::SetUp();
    platform::Bundle::setLanguage("en");
    // The lambda reads random_ at the moment of the draw, so a test can change the number between
    // two shows of the same page.
    StorageCleanResultView::setRandomSource([this] { return random_; });
  }
  void TearDown() override {
    // The source captured this fixture. It is taken out here because a later draw would otherwise
    // read a destroyed object.
    StorageCleanResultView::setRandomSource({});
    platform::Bundle::setLanguage("");
    MainWidgetTest::TearDown();
  }

  // The figure's three labels: number, unit and caption.
  std::vector<std::shared_ptr<Label>> figureLabels() const {
    // The group that holds the figure is known only by its exact frame, so a moved group gives an
    // empty list and fails the size check. A child that is no label goes in as a null pointer
    // rather than being skipped.
    std::vector<std::shared_ptr<Label>> labels;
    for (const auto& subview : page_->subviews()) {
      if (subview->frame() != Rect::make(0, 151, 320, 49)) continue;
      for (const auto& label : subview->subviews()) {
        labels.push_back(std::dynamic_pointer_cast<Label>(label));
      }
    }
    return labels;
  }

  // Looks at direct children of the page only, in stacking order, and a class derived from T
  // counts as well. The figure's labels sit one level deeper, so they never appear here.
  template <typename T>
  std::vector<std::shared_ptr<T>> subviewsOf() const {
    std::vector<std::shared_ptr<T>> found;
    for (const auto& subview : page_->subviews()) {
      if (auto typed = std::dynamic_pointer_cast<T>(subview)) found.push_back(typed);
    }
    return found;
  }

  // The labels straight on the page, by text.
  std::vector<std::string> pageTexts() const {
    // With the figure's labels out of reach, a page that shows a gain has a text here only when it
    // shows the tip.
    std::vector<std::string> texts;
    for (const auto& label : subviewsOf<Label>()) texts.push_back(label->text());
    return texts;
  }

  uint32_t random_ = 0;
  // Built with the fixture object, so before SetUp has chosen the language and the random source.
  // The tests depend on what a show method does later, not on what creation does.
  std::shared_ptr<StorageCleanResultView> page_ =
      StorageCleanResultView::create(Rect::make(0, 0, 320, 431));
};

TEST_F(StorageCleanResultViewTest, TheFigurePicksItsLayoutByItsDigits) {
  // The number's text picks the row: two digits, three digits, or a decimal figure with one, two
  // or three digits before the point. In each row the unit and the caption start where the
  // number's widest frame ends, for example 111 + 62 = 173 and 80 + 126 = 206.
  const struct {
    bool gb;
    float value;
    const char* number;
    const char* digits;
    Rect numberFrame, unitFrame, captionFrame;
  } cases[] = {
      {false, 11, "11", "11MB", Rect::make(111, 0, 62, 49), Rect::make(173, 6, 32, 16),
       Rect::make(173, 26, 88, 16)},
      {false, 99, "99", "99MB", Rect::make(111, 0, 62, 49), Rect::make(173, 6, 32, 16),
       Rect::make(173, 26, 88, 16)},
      {false, 100, "100", "100MB", Rect::make(97, 0, 85, 49), Rect::make(182, 6, 40, 17),
       Rect::make(182, 26, 90, 16)},
      // 1000 MiB arrive as 0.9765625 GB and show as 1.0.
      {true, 0.9765625f, "1.0", "1.0GB", Rect::make(96, 0, 73, 49), Rect::make(169, 6, 32, 16),
       Rect::make(169, 26, 88, 16)},
      {true, 12.34f, "12.3", "12.3GB", Rect::make(90, 0, 96, 49), Rect::make(186, 6, 32, 16),
       Rect::make(186, 26, 88, 16)},
      {true, 512.3f, "512.3", "512.3GB", Rect::make(80, 0, 126, 49), Rect::make(206, 6, 32, 16),
       Rect::make(206, 26, 88, 16)},
  };
  // The same page serves all six cases, so finding exactly three labels each time also shows that
  // the former figure is gone.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.digits);
    if (c.gb) {
      page_->showSpaceCleanedInGB(c.value);
    } else {
      page_->showSpaceCleanedInMB(static_cast<int>(c.value));
    }
    EXPECT_EQ(page_->digitsStr(), c.digits);
    const auto labels = figureLabels();
    ASSERT_EQ(labels.size(), 3u);
    const std::string texts[] = {c.number, c.gb ? "GB" : "MB",
                                 localized("storageClean_wasCleanCount")};
    const Rect frames[] = {c.numberFrame, c.unitFrame, c.captionFrame};
    const double sizes[] = {49, 16, 16};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(labels[i]->text(), texts[i]);
      const double width = platform::ui::sizeWithFont(texts[i], labels[i]->font()).width;
      Rect expected = frames[i];
      // The widths in the table are upper limits. A text narrower than its limit gets a frame of
      // its own width, while the origin stays as listed.
      expected.size.width = std::min(width, expected.size.width);
      EXPECT_EQ(labels[i]->frame(), expected);
      EXPECT_EQ(labels[i]->font().pointSize(), sizes[i]);
      EXPECT_TRUE(labels[i]->shadowColor().has_value());
    }
    // The tick is expected as the first subview, which puts it at the very back of the page.
    auto tick = std::dynamic_pointer_cast<platform::ui::ImageView>(page_->subviews()[0]);
    ASSERT_NE(tick, nullptr);
    EXPECT_TRUE(isImage(tick->image(), "storageCleanTick.png"));
    auto panel = std::dynamic_pointer_cast<ShareCompleteView>(
        page_->viewWithTag(StorageCleanResultView::kSharePanelTag));
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isMemoryClean());
    EXPECT_EQ(panel->frame(), Rect::make(0, sharePanelY(), 320, 110));
  }
}

TEST_F(StorageCleanResultViewTest, UsersBeatenFollowTheTable) {
  // Up to 50 MB the cases fit 39 plus the MB, so 11 gives 50 and 50 gives 89. From there they fit
  // one more percent for every ten MB begun up to 100, then for every fifty begun. Above 300 the
  // answer stays at 99, as 100000 shows, so it never claims all users. The pairs 50/51, 60/61,
  // 100/101, 150/151, 250/251 and 300/301 pin the edges.
  const struct {
    int mb, percent;
  } cases[] = {{0, 39},   {11, 50},  {50, 89},  {51, 90},  {60, 90},  {61, 91},
               {100, 94}, {101, 95}, {150, 95}, {151, 96}, {250, 97}, {251, 98},
               {300, 98}, {301, 99}, {100000, 99}};
  for (const auto& c : cases) {
    EXPECT_EQ(StorageCleanResultView::getBeatPercent(c.mb), c.percent) << c.mb;
  }
}

TEST_F(StorageCleanResultViewTest, TheShareFiguresAreAComparisonAndTheTotal) {
  // The remainder of the random number by three picks the comparison: 0 and 3 give the users
  // beaten, 1 gives songs, 2 and 5 give pictures. The picture count fits a division by 1.5 rounded
  // to the nearest: 1000 MB gives 666.67, shown as 667. 1500 MB would give 1000, which no longer
  // fits three digits and shows as 999+.
  const struct {
    uint32_t random;
    int mb;
    const char* title;
    const char* unit;
    const char* number;
    const char* image;  // "" for none
  } comparisons[] = {
      {0, 11, "boost_finished_beat_users", "%", "50", ""},
      {3, 301, "boost_finished_beat_users", "%", "99", ""},
      {1, 4, "boost_finished_space_equalto", "boost_finished_music_a", "2", "song.png"},
      {2, 1000, "boost_finished_space_equalto", "boost_finished_pickture", "667", "picture.png"},
      {5, 1500, "boost_finished_space_equalto", "boost_finished_pickture", "999+", "picture.png"},
  };
  auto& defaults = platform::UserDefaults::standard();
  // A small stored total keeps the second entry in MB, so that its title can be checked in the
  // same loop.
  defaults.setDouble("totalstorageMB", 50);
  for (const auto& c : comparisons) {
    SCOPED_TRACE(c.random);
    random_ = c.random;
    const Value::Array data = page_->shareDataArrayWithMB(c.mb);
    ASSERT_EQ(data.size(), 2u);
    // The percent sign is used as it is; the other units are keys that need a lookup.
    const std::string unit = std::string(c.unit) == "%" ? "%" : localized(c.unit);
    EXPECT_EQ(data[0]["key_title"].asString().value_or("?"), localized(c.title));
    EXPECT_EQ(data[0]["key_unit"].asString().value_or("?"), unit);
    EXPECT_EQ(data[0]["key_number"].asString().value_or("?"), c.number);
    EXPECT_EQ(data[0]["key_image"].asString().value_or(""), c.image);
    EXPECT_EQ(data[1]["key_title"].asString().value_or("?"), localized("boost_finished_total_MB"));
  }

  // Below 100 the total has one decimal, so 99.95 rounds to 100.0; from 100 on the decimals are
  // cut, so 1023.9 gives 1023. Each unit is 1024 of the one before: 1536 MB is 1.5 GB, and 3 << 20
  // MB is 3 TB. The huge value is held to the largest float and then divided by 2^20. A text, an
  // array or a date counts as zero.
  const struct {
    Value stored;
    const char* number;
    const char* unit;
  } totals[] = {
      {Value(99.95), "100.0", "MB"},
      {Value(int64_t{100}), "100", "MB"},
      {Value(1023.9), "1023", "MB"},
      {Value(1536.0), "1.5", "GB"},
      {Value(int64_t{3} << 20), "3.0", "TB"},
      {Value(int64_t{250} << 20), "250", "TB"},
      // A damaged total neither breaks the page nor reads past what a float holds.
      {Value(1e300), "324518534315613612949089225277440", "TB"},
      {Value("x"), "0.0", "MB"},
      {Value(Value::Array{1, 2}), "0.0", "MB"},
      {Value(platform::Date{1e9}), "0.0", "MB"},
  };
  // Keeps the first entry the same throughout, so only the stored total varies. The 11 MB passed
  // in below is not added to it: a stored 100 still shows as 100.
  random_ = 0;
  for (const auto& t : totals) {
    SCOPED_TRACE(t.number);
    defaults.setObject("totalstorageMB", t.stored);
    const Value::Array data = page_->shareDataArrayWithMB(11);
    EXPECT_EQ(data[1]["key_number"].asString().value_or("?"), t.number);
    EXPECT_EQ(data[1]["key_unit"].asString().value_or("?"), t.unit);
  }
}

TEST_F(StorageCleanResultViewTest, TheButtonsFollowWhatTheUserHasNotTriedYet) {
  // What the page should offer under its figure. kTip and kNothing both mean no button and differ
  // only in whether a label is on the page.
  enum Shown { kTwoSmall, kBigMemory, kBigQuickBoost, kTip, kNothing };
  const struct {
    bool memoryUsed;
    bool quickBoostRecent;
    bool module;
    Shown shown;
  } cases[] = {
      {false, false, true, kTwoSmall},     {false, true, true, kBigMemory},
      {true, false, true, kBigQuickBoost}, {true, true, true, kTip},
      // Without the storage module neither suggestion is offered, and no tip either.
      {false, false, false, kNothing},     {true, false, false, kNothing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.memoryUsed << c.quickBoostRecent << c.module);
    auto& defaults = platform::UserDefaults::standard();
    defaults.setBool("Tidora_MemoryClean", c.memoryUsed);
    if (c.quickBoostRecent) {
      defaults.setDate("boostnow.lastrundate", platform::Clock::now());
    } else {
      // A missing date stands for a quick boost that was never run, which must count as not tried.
      defaults.remove("boostnow.lastrundate");
    }
    // The flag is copied into the hook because the hook stays in a shared object after this pass
    // of the loop has ended.
    MainScreenHooks::shared().isShowClearModule = [module = c.module] { return module; };
    // A fresh page per case, so nothing an earlier case did to its page can decide what this one
    // offers.
    page_ = StorageCleanResultView::create(Rect::make(0, 0, 320, 431));
    page_->showSpaceCleanedInMB(42);

    const auto small = subviewsOf<CleanFinishedButton>();
    const auto big = subviewsOf<BigButtonView>();
    const std::vector<std::string> texts = pageTexts();
    // The page has no other direct label here, so one text or more means the tip is shown.
    const bool tip = !texts.empty();
    switch (c.shown) {
      case kTwoSmall:
        ASSERT_EQ(small.size(), 2u);
        // Two buttons of 141 with a gap of 7 span 15.5 to 304.5, the same stretch the single
        // button of 289 fills.
        EXPECT_EQ(small[0]->frame(), Rect::make(15.5, buttonRowY(), 141, 57));
        EXPECT_EQ(small[0]->type(), CleanFinishedButton::kTypeMemoryBoost);
        EXPECT_EQ(small[1]->frame(), Rect::make(163.5, buttonRowY(), 141, 57));
        EXPECT_EQ(small[1]->type(), CleanFinishedButton::kTypeQuickBoost);
        EXPECT_TRUE(big.empty());
        break;
      case kBigMemory:
      case kBigQuickBoost:
        ASSERT_EQ(big.size(), 1u);
        EXPECT_EQ(big[0]->frame(), Rect::make(15.5, buttonRowY(), 289, 57));
        EXPECT_EQ(big[0]->type(), c.shown == kBigMemory ? BigButtonView::kTypeMemoryBoost
                                                        : BigButtonView::kTypeQuickBoost);
        EXPECT_TRUE(small.empty());
        break;
      case kTip:
      case kNothing:
        EXPECT_TRUE(small.empty());
        EXPECT_TRUE(big.empty());
        EXPECT_EQ(tip, c.shown == kTip);
        break;
    }
    if (c.shown != kTip) {
      EXPECT_FALSE(tip);
    }
  }
}

TEST_F(StorageCleanResultViewTest, TheTipIsDrawnByParityAndStartsLowerWhenLong) {
  // With the memory clean used and the quick boost just run there is nothing left to suggest, so
  // the tip takes the place of the buttons.
  auto& defaults = platform::UserDefaults::standard();
  defaults.setBool("Tidora_MemoryClean", true);
  defaults.setDate("boostnow.lastrundate", platform::Clock::now());
  for (const char* language : {"en", "zh-Hans", "zh-Hant", "ja"}) {
    platform::Bundle::setLanguage(language);
    for (const uint32_t random : {1u, 2u}) {  // odd: the second tip
      SCOPED_TRACE(::testing::Message() << language << " " << random);
      random_ = random;
      page_->showSpaceCleanedInMB(42);
      const auto labels = subviewsOf<Label>();
      // One label per pass, although the page is shown eight times: each show replaces the tip of
      // the one before.
      ASSERT_EQ(labels.size(), 1u);
      const std::string text = localized(random == 1 ? "tip_storageTip2" : "tip_storageTip1");
      EXPECT_EQ(labels[0]->text(), text);
      // 578 is twice the label's width of 289, so a text counts as long when its single-line width
      // exceeds two full lines. It then starts 15 points lower.
      const bool long_ = platform::ui::sizeWithFont(text, labels[0]->font()).width > 578;
      EXPECT_EQ(labels[0]->frame(), Rect::make(15.5, buttonRowY() + (long_ ? 15 : 0), 289, 52));
    }
  }
}

TEST_F(StorageCleanResultViewTest, NoGainPagesSayThereWasNothingAndTheBoxEndsTheTip) {
  auto& defaults = platform::UserDefaults::standard();
  defaults.setBool("Tidora_MemoryClean", true);
  defaults.setDate("boostnow.lastrundate", platform::Clock::now());

  page_->showGoodState();
  EXPECT_EQ(page_->digitsStr(), "");
  EXPECT_EQ(page_->viewWithTag(StorageCleanResultView::kSharePanelTag), nullptr);
  // The texts come in the order the labels were added, which is why the tip is the last of the
  // three.
  std::vector<std::string> texts = pageTexts();
  ASSERT_EQ(texts.size(), 3u);  // the two lines and the tip
  EXPECT_EQ(texts[0], localized("storageClean_notHaveRubbishFile"));
  // The second line praises a storage reminder that is on, or suggests one.
  const bool reminderOn = BeatUsers::isopenWithChargeType(1);
  EXPECT_EQ(texts[1], localized(reminderOn ? "storageClean_noNeedCleanKeepGoodHabit"
                                           : "storageClean_noNeedCleanSetAlarm"));
  EXPECT_TRUE(page_->isShowTip());

  page_->showSuggestion();
  EXPECT_FALSE(page_->isShowTip());
  texts = pageTexts();
  EXPECT_EQ(texts.size(), 2u);  // no tip beside the box
  // Without this flag the loop would pass silently if no subview had the box's frame.
  bool box = false;
  for (const auto& subview : page_->subviews()) {
    if (subview->frame() != Rect::make(15.5, suggestionBoxY(), 289, 63)) continue;
    box = true;
    auto label = std::dynamic_pointer_cast<Label>(subview->subviews().at(1));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), localized("storageClean_deleteSomeAppToGetMoreSpace"));
  }
  EXPECT_TRUE(box);
  // One alarm entry, which stays on the page only while no storage reminder is on.
  ASSERT_NE(page_->clockView(), nullptr);
  EXPECT_TRUE(page_->clockView()->isStorageClock());
  // The page keeps its alarm entry as an object even when the entry is not among its subviews, so
  // the pointer and the place on the page are checked apart.
  EXPECT_EQ(subviewsOf<AlarmView>().size(), reminderOn ? 0u : 1u);

  // Later pages of the same screen show no tip any more.
  page_->showSpaceCleanedInMB(42);
  // The defaults still ask for the tip here. It stays away because the suggestion box has switched
  // it off for this page object.
  EXPECT_TRUE(pageTexts().empty());
}

TEST_F(StorageCleanResultViewTest, ButtonsPostTheirNotificationsAndTrack) {
  std::vector<std::string> posted;
  Value shareInfo;
  auto& centre = platform::NotificationCenter::defaultCenter();
  // Names are kept in the order they arrive, and only a share notification overwrites shareInfo,
  // so later posts do not disturb the figure being checked.
  const auto record = [&](const platform::Notification& n) {
    posted.push_back(n.name);
    if (n.name == StorageCleanResultView::kShareNotification) shareInfo = n.userInfo;
  };
  auto t1 = centre.addObserver(StorageCleanResultView::kShareNotification, nullptr, record);
  auto t2 = centre.addObserver(StorageCleanResultView::kGoToAlarmNotification, nullptr, record);
  auto t3 = centre.addObserver(StorageCleanResultView::kGuideNotification, nullptr, record);
  std::vector<std::string> tracked;
  int switched = 0;
  auto& hooks = MainScreenHooks::shared();
  hooks.trackFuncUsing = [&](const std::string& name, const std::string&) {
    // The suffix records whether touches were paused at the moment of tracking, which lets the
    // final list prove the order of the two steps.
    tracked.push_back(name + (platform::ui::Application::shared().isIgnoringInteractionEvents()
                                  ? " ignoring"
                                  : ""));
  };
  hooks.switchToMemBoost = [&] { ++switched; };

  page_->showSpaceCleanedInGB(1.2f);
  auto panel = std::dynamic_pointer_cast<ShareCompleteView>(
      page_->viewWithTag(StorageCleanResultView::kSharePanelTag));
  panel->shareButton()->sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
  EXPECT_EQ(shareInfo["alreadyClean"].asString().value_or("?"), "1.2GB");
  // A page without a gain has no figure to hand on, so the 1.2GB of the page before must not turn
  // up in its share.
  page_->showGoodState();
  page_->cleanshareButton();
  EXPECT_EQ(shareInfo["alreadyClean"].asString().value_or("?"), "");

  page_->clockView()->sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
  page_->jumpToMemClean();
  // The quick boost counts as offered now, so that its suggestion waits again.
  platform::UserDefaults::standard().setDate("boostnow.lastrundate",
                                             platform::Clock::now().addingTimeInterval(-864000));
  page_->jumpToQuickBoost();
  EXPECT_FALSE(BeatUsers::isShowQuickBoost());
  // The two checks bracket the end of the touch pause: still on after 0.49 seconds, over after
  // 0.51.
  runTo(elapsed() + 0.49);
  EXPECT_TRUE(platform::ui::Application::shared().isIgnoringInteractionEvents());
  runTo(elapsed() + 0.02);
  EXPECT_FALSE(platform::ui::Application::shared().isIgnoringInteractionEvents());

  // The jump to the memory clean is missing from this list on purpose of the check: it goes
  // through the switchToMemBoost hook, which is counted on its own.
  EXPECT_EQ(posted, (std::vector<std::string>{
                        "knotification_share_storageClean", "knotification_share_storageClean",
                        "goToAlarmInStorage", "knotification_storage_jumptoboostnowguide"}));
  EXPECT_EQ(tracked, (std::vector<std::string>{"JumpToStorageCleanAlarm", "JumpToMemoryClean",
                                               "StorageJumpToQuickBoost ignoring"}));
  EXPECT_EQ(switched, 1);
}

}  // namespace
}  // namespace tidora
