/*
 * Builds the page anew whenever one of the four show methods runs: reset, tick, figure or text,
 * share panel or suggestion box, guide buttons, and last the alarm entry. Later steps read what
 * earlier ones leave: addGuideButtons finds the share panel by its tag and checks isShowTip_,
 * which building the suggestion box clears. digitsStr_ carries the displayed figure to the share
 * tap. Taps reach the page through weak references and leave it as notifications or hook calls.
 * Frames are fixed numbers, with some heights chosen by whether the screen is the four-inch one.
 */
#include "src/clean/StorageCleanResultView.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <cfloat>
#include <cmath>
#include <random>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextMetrics.h"
#include "publish/ZNCommon/common.h"
#include "src/clean/BeatUsers.h"
#include "src/clean/BigButtonView.h"
#include "src/clean/CleanFinishedButton.h"
#include "src/clean/DigitHelper.h"
#include "src/clean/MainScreenHooks.h"
#include "src/clean/ShareCompleteView.h"

namespace tidora {

using platform::Value;
using platform::ui::Color;
using platform::ui::Font;
using platform::ui::Label;
using platform::ui::Rect;

namespace {

// The storage reminder plan's type.
constexpr int64_t kStoragePlanType = 1;

// One source shared by all pages. It is returned by reference so that setRandomSource can replace
// it, and it starts empty, which nextRandom takes as "use the generator".
StorageCleanResultView::RandomSource& randomSource() {
  static StorageCleanResultView::RandomSource source;
  return source;
}

// An installed source wins on each call, so replacing it takes effect at the next draw. The
// fallback generator is seeded once, on the first call that needs it, and has no lock, hence main
// thread only.
uint32_t nextRandom() {
  if (randomSource()) return randomSource()();
  static std::mt19937 generator{std::random_device{}()};
  return static_cast<uint32_t>(generator());
}

std::string localized(const char* key) {
  return platform::Bundle::main().localizedString(key);
}

bool isFourInch() {
  return common::isIphone5orTouch5();
}

// The row of the buttons and of the tip. On the tall screen the page's lower rows sit 8 points
// closer to the figure above them, so that a banner fits between the buttons and the round
// button's ring.
double buttonRowY() {
  return isFourInch() ? 322 : 295;
}

// Height of the button row, used for suggestionRowBottom: 322 + 57 = 379 on the four-inch screen,
// 295 + 57 = 352 otherwise. The button frames in addGuideButtons spell out the same 57, so the two
// have to change together.
constexpr double kSuggestionHeight = 57;

// Frames of the number, the unit and the caption in the figure's container.
struct FigureRow {
  Rect number, unit, caption;
};

// In each row the unit and caption start where the number's column ends, for example 111 + 62 =
// 173 in the first. Widening a number means moving the other two by as much.
const FigureRow kFigureRows[] = {
    {Rect::make(111, 0, 62, 49), Rect::make(173, 6, 32, 16), Rect::make(173, 26, 88, 16)},
    {Rect::make(97, 0, 85, 49), Rect::make(182, 6, 40, 17), Rect::make(182, 26, 90, 16)},
    {Rect::make(96, 0, 73, 49), Rect::make(169, 6, 32, 16), Rect::make(169, 26, 88, 16)},
    {Rect::make(90, 0, 96, 49), Rect::make(186, 6, 32, 16), Rect::make(186, 26, 88, 16)},
    {Rect::make(80, 0, 126, 49), Rect::make(206, 6, 32, 16), Rect::make(206, 26, 88, 16)},
};
// Names the rows of kFigureRows by position, so both must keep the same order. addFigure uses the
// value as an index without checking it.
enum FigureRowIndex { kMBTwo, kMBThree, kGBOne, kGBTwo, kGBThree };

// A figure's label: as wide as its text in the system font of `size`, but not past x = 310 nor
// wider than its column, where a wider font shrinks to fit rather than run into the next label.
std::shared_ptr<Label> getGBLabel(const Rect& frame, const std::string& text, double size) {
  const Font font = Font::systemFontOfSize(size);
  // Measured in the same font the label gets below. Only the width gives way: x stays where the
  // row puts it, so a narrow number leaves a gap before the unit instead of pulling it left.
  const double width = std::min({platform::ui::sizeWithFont(text, font).width,
                                 frame.size.width, 310 - frame.origin.x});
  auto label = std::make_shared<Label>(
      Rect::make(frame.origin.x, frame.origin.y, width, frame.size.height));
  label->setText(text);
  label->setFont(font);
  label->setTextColor(Color::white());
  label->setAdjustsFontSizeToFitWidth(true);
  label->setTextAlignment(platform::ui::TextAlignment::Left);
  label->setBackgroundColor(Color::clear());
  label->setShadowOffset({0, 2});
  label->setShadowColor(Color::black().withAlpha(0.2));
  return label;
}

std::shared_ptr<Label> getMiddleLabel(const Rect& frame, const std::string& text) {
  auto label = std::make_shared<Label>(frame);
  label->setText(text);
  label->setAdjustsFontSizeToFitWidth(true);
  label->setTextColor(Color::white());
  label->setTextAlignment(platform::ui::TextAlignment::Center);
  label->setFont(Font::systemFontOfSize(16));
  label->setBackgroundColor(Color::clear());
  return label;
}

// A null `image` leaves the image key out altogether instead of storing an empty value under it.
Value shareEntry(const std::string& title, const std::string& unit, const std::string& number,
                 const char* image) {
  Value::Dictionary entry{{ShareCompleteView::kKeyTitle, title},
                          {ShareCompleteView::kKeyUnit, unit},
                          {ShareCompleteView::kKeyNumber, number}};
  if (image) entry.emplace(ShareCompleteView::kKeyImage, image);
  return Value(std::move(entry));
}

// The total cleaned so far as the report keeps it, in MB. Kept within what a float holds (a
// damaged default may hold anything), and not a number counts as nothing.
double totalStorageMB() {
  const double total = platform::UserDefaults::standard().doubleForKey("totalstorageMB");
  // Has to come before the clamp: comparisons with not-a-number are all false, so std::clamp would
  // hand it back unchanged. Infinities need no such check, as the clamp brings them to the nearest
  // limit.
  if (std::isnan(total)) return 0;
  return std::clamp(total, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX));
}

}  // namespace

void StorageCleanResultView::setRandomSource(RandomSource source) {
  randomSource() = std::move(source);
}

double StorageCleanResultView::suggestionRowBottom() {
  return buttonRowY() + kSuggestionHeight;
}

std::shared_ptr<StorageCleanResultView> StorageCleanResultView::create(const Rect& frame) {
  auto view = std::make_shared<StorageCleanResultView>(Token{}, frame);
  view->setBackgroundColor(Color::clear());
  return view;
}

// The constructor is public so that std::make_shared can reach it, while the private Token keeps
// callers to create().
StorageCleanResultView::StorageCleanResultView(Token, const Rect& frame) : View(frame) {}

// Needs a page already owned by a shared_ptr, which create() ensures. Calling it from the
// constructor would throw, because shared_from_this has no owner to share yet.
std::weak_ptr<StorageCleanResultView> StorageCleanResultView::weakSelf() {
  return std::static_pointer_cast<StorageCleanResultView>(shared_from_this());
}

// The handler holds the page weakly so that a control belonging to the page doesn't keep it alive
// through its own handler. While the action runs, the locked `self` does keep it alive, even if
// the action makes others drop the page.
void StorageCleanResultView::onTap(platform::ui::Control& control,
                                   void (StorageCleanResultView::*action)()) {
  control.addTarget(
      this,
      [weak = weakSelf(), action](platform::ui::Control&) {
        if (auto self = weak.lock()) ((*self).*action)();
      },
      platform::ui::kControlEventTouchUpInside);
}

// ---- The four pages ----

void StorageCleanResultView::showSpaceCleanedInMB(int mb) {
  // The reset clears digitsStr_, so it must precede addMBDigits, which fills it. The share panel
  // must be in place before addGuideButtons, which may look it up to make it flash.
  resetEverything();
  addCheckmark();
  addMBDigits(mb);
  addShareResult(mb);
  addGuideButtons();
  addClockView();
}

void StorageCleanResultView::showSpaceCleanedInGB(float gb) {
  resetEverything();
  addCheckmark();
  addGBDigits(gb);
  // Rounded up to whole MB because the share figures take an int: 1.2 GB is 1228.8 MB and counts
  // as 1229.
  addShareResult(static_cast<int>(std::ceil(gb * 1024)));
  addGuideButtons();
  addClockView();
}

void StorageCleanResultView::showGoodState() {
  resetEverything();
  addCheckmark();
  addNoNeedToCleanTextLabels();
  addGuideButtons();
  addClockView();
}

void StorageCleanResultView::showSuggestion() {
  resetEverything();
  addCheckmark();
  addNoNeedToCleanTextLabels();
  // The box goes in before addGuideButtons because building it clears isShowTip_, which keeps the
  // tip off this page. It also ends just above the button row: 253.5 + 63 = 316.5 against 322, or
  // 229.5 + 63 = 292.5 against 295.
  addSubview(getBottomSuggestionView());
  addGuideButtons();
  addClockView();
}

// ---- Parts of a page ----

void StorageCleanResultView::resetEverything() {
  DigitHelper::resetDigits(*this);
  digitsStr_.clear();
}

void StorageCleanResultView::addCheckmark() {
  auto tick = std::make_shared<platform::ui::ImageView>(Rect::make(41, 30, 200, 217));
  tick->setImage(platform::ui::Image::namedOrMissing("storageCleanTick.png"));
  addSubview(tick);
}

void StorageCleanResultView::addMBDigits(int mb) {
  const std::string number = fmt::format("{}", mb);
  // Two digits end at 99; 100 and above take the wider row, where a longer number shrinks to fit
  // its column.
  addFigure(mb >= 100 ? kMBThree : kMBTwo, number, "MB");
  digitsStr_ = number + "MB";
}

void StorageCleanResultView::addGBDigits(float gb) {
  // The label and digitsStr_ use this one string, so the shared figure matches the one on the
  // page: 12.34 shows as "12.3" and is shared as "12.3GB".
  const std::string number = fmt::sprintf("%.1f", gb);
  addFigure(gb >= 100 ? kGBThree : gb >= 10 ? kGBTwo : kGBOne, number, "GB");
  digitsStr_ = number + "GB";
}

void StorageCleanResultView::addFigure(int row, const std::string& number,
                                       const std::string& unit) {
  const FigureRow& frames = kFigureRows[row];
  // The row frames are relative to this container, so moving the figure up or down takes a change
  // to its y alone.
  auto container =
      std::make_shared<platform::ui::View>(Rect::make(0, 151, bounds().size.width, 49));
  container->addSubview(getGBLabel(frames.number, number, 49));
  container->addSubview(getGBLabel(frames.unit, unit, 16));
  container->addSubview(getGBLabel(frames.caption, localized("storageClean_wasCleanCount"), 16));
  addSubview(container);
}

void StorageCleanResultView::addShareResult(int mb) {
  auto panel = ShareCompleteView::create(Rect::make(0, isFourInch() ? 224 : 202, 320, 110));
  panel->setIsMemoryClean(false);
  // addGuideButtons finds the panel again by this tag, as no member keeps it.
  panel->setTag(kSharePanelTag);
  panel->setTarget(this, [weak = weakSelf()](platform::ui::Control&) {
    if (auto self = weak.lock()) self->cleanshareButton();
  });
  panel->configViewWithArrayData(shareDataArrayWithMB(mb));
  panel->showContentView();
  addSubview(panel);
}

Value::Array StorageCleanResultView::shareDataArrayWithMB(int mb) const {
  Value::Array data;
  // Draws the first entry: remainder 2 gives photos, 1 songs and 0 the users beaten. When a tip
  // follows on the same page, its draw comes after this one, which matters to a source that
  // replays fixed numbers.
  switch (nextRandom() % 3) {
    case 2:
      data.push_back(shareEntry(localized("boost_finished_space_equalto"),
                                localized("boost_finished_pickture"),
                                DigitHelper::getPicsCount(mb), "picture.png"));
      break;
    case 1:
      data.push_back(shareEntry(localized("boost_finished_space_equalto"),
                                localized("boost_finished_music_a"),
                                DigitHelper::getSongsCount(mb), "song.png"));
      break;
    default:
      data.push_back(shareEntry(localized("boost_finished_beat_users"), "%",
                                fmt::format("{}", getBeatPercent(mb)), nullptr));
      break;
  }
  // The larger unit is tested first, since a TB total also passes the GB test; 1048576 MB is 1024
  // x 1024, one TB. 1536 MB becomes "1.5" GB. From 100 up the decimals are cut, not rounded:
  // 153500 MB is 149.9 GB and shows as "149".
  double total = totalStorageMB();
  std::string unit = "MB";
  if (total >= 1048576) {
    total = total / 1024 / 1024;
    unit = "TB";
  } else if (total >= 1024) {
    total = total / 1024;
    unit = "GB";
  }
  // Printed from the number itself rather than cast to an int, which a damaged huge total would
  // overflow.
  const std::string number =
      total >= 100 ? fmt::format("{:.0f}", std::trunc(total)) : fmt::sprintf("%.1f", total);
  data.push_back(shareEntry(localized("boost_finished_total_MB"), unit, number, nullptr));
  return data;
}

int StorageCleanResultView::getBeatPercent(int mb) {
  static const struct {
    int above;
    int percent;
  } kSteps[] = {{300, 99}, {250, 98}, {200, 97}, {150, 96}, {100, 95},
                {90, 94},  {80, 93},  {70, 92},  {60, 91},  {50, 90}};
  // The first match wins, so the steps must stay in descending order. The bounds are exclusive:
  // 300 misses the first step and gives 98, 301 gives 99.
  for (const auto& step : kSteps) {
    if (mb > step.above) return step.percent;
  }
  // Reached up to 50 MB, where the percentage grows by one per MB and meets the table without a
  // jump: 50 gives 89, and 51 gives 90 from the last step.
  return mb + 39;
}

// Offers the memory boost while its default is unset and the quick boost while it is due, both
// only with the clear module on. Two offers share the row as half-width buttons, and a single one
// takes all of it. With neither, the share panel flashes instead and a tip may fill the row.
void StorageCleanResultView::addGuideButtons() {
  const auto& hooks = MainScreenHooks::shared();
  const bool module = hooks.showClearModule();
  const bool memoryUnused =
      !platform::UserDefaults::standard().boolForKey("Tidora_MemoryClean") && module;
  // Phrased as a negative: true when the quick boost must not be offered, either because it isn't
  // due or because the module is off.
  const bool quickBoostNotDue = !BeatUsers::isShowQuickBoost() || !module;
  const double y = buttonRowY();

  if (memoryUnused && !quickBoostNotDue) {
    auto memory = CleanFinishedButton::create(Rect::make(15.5, y, 141, 57));
    memory->setType(CleanFinishedButton::kTypeMemoryBoost);
    onTap(*memory->button(), &StorageCleanResultView::jumpToMemClean);
    addSubview(memory);
    auto quick = CleanFinishedButton::create(Rect::make(163.5, y, 141, 57));
    quick->setType(CleanFinishedButton::kTypeQuickBoost);
    onTap(*quick->button(), &StorageCleanResultView::jumpToQuickBoost);
    addSubview(quick);
    quick->startFlash();
    return;
  }
  // Exactly one offer is left here, since the case of both has returned above. That lets
  // memoryUnused alone pick the type and the action, which must agree.
  if (memoryUnused || !quickBoostNotDue) {
    auto big = BigButtonView::create(Rect::make(15.5, y, 289, 57));
    big->setType(memoryUnused ? BigButtonView::kTypeMemoryBoost : BigButtonView::kTypeQuickBoost);
    onTap(*big->button(), memoryUnused ? &StorageCleanResultView::jumpToMemClean
                                       : &StorageCleanResultView::jumpToQuickBoost);
    addSubview(big);
    big->startFlash();
    return;
  }
  // The no-gain pages add no share panel, so a failed lookup is normal and simply skips the flash.
  if (auto panel = std::dynamic_pointer_cast<ShareCompleteView>(viewWithTag(kSharePanelTag))) {
    panel->startFlash();
  }
  if (module && isShowTip_) addTipView();
}

void StorageCleanResultView::addTipView() {
  auto tip = std::make_shared<Label>(Rect::make(15.5, buttonRowY(), 289, 52));
  tip->setTextColor(Color::white());
  tip->setBackgroundColor(Color::clear());
  tip->setNumberOfLines(0);
  tip->setFont(Font::systemFontOfSize(14));
  tip->setTextAlignment(platform::ui::TextAlignment::Center);
  tip->setText(localized(nextRandom() % 2 == 1 ? "tip_storageTip2" : "tip_storageTip1"));
  // A tip of more than two lines starts lower, so that its last line stays on the page.
  if (platform::ui::sizeWithFont(tip->text(), tip->font()).width > 578) {
    // The limit of 578 is two lines of the label's 289 points. The shift is made on a copy of the
    // frame, so it takes setFrame to apply it; the tip then starts at 337 or 310 instead of 322 or
    // 295.
    Rect frame = tip->frame();
    frame.origin.y += 15;
    tip->setFrame(frame);
  }
  addSubview(tip);
}

void StorageCleanResultView::addNoNeedToCleanTextLabels() {
  const double width = bounds().size.width;
  addSubview(getMiddleLabel(Rect::make(0, 179, width, 18),
                            localized("storageClean_notHaveRubbishFile")));
  // The second line depends on the storage reminder plan: when it is on, the text praises the
  // habit, otherwise it suggests setting the alarm.
  addSubview(getMiddleLabel(Rect::make(0, 205, width, 18),
                            localized(BeatUsers::isopenWithChargeType(kStoragePlanType)
                                          ? "storageClean_noNeedCleanKeepGoodHabit"
                                          : "storageClean_noNeedCleanSetAlarm")));
}

std::shared_ptr<platform::ui::View> StorageCleanResultView::getBottomSuggestionView() {
  // A lasting side effect: nothing sets the flag back, so once this view has built a suggestion
  // box, its later pages show no tip either.
  isShowTip_ = false;
  auto box = std::make_shared<platform::ui::View>(
      Rect::make(15.5, isFourInch() ? 253.5 : 229.5, 289, 63));
  auto background = std::make_shared<platform::ui::ImageView>(Rect::make(0, 0, 289, 63));
  background->setImage(platform::ui::Image::namedOrMissing("suggestion.png"));
  box->addSubview(background);
  auto label = std::make_shared<Label>(Rect::make(10, 11.5, 260, 40));
  label->setNumberOfLines(0);
  label->setText(localized("storageClean_deleteSomeAppToGetMoreSpace"));
  label->setTextAlignment(platform::ui::TextAlignment::Center);
  label->setAdjustsFontSizeToFitWidth(true);
  label->setFont(Font::systemFontOfSize(15));
  label->setTextColor(Color::white());
  label->setBackgroundColor(Color::clear());
  box->addSubview(label);
  return box;
}

void StorageCleanResultView::addClockView() {
  // Each page gets a new entry, and the member then refers to the latest one. The entry is itself
  // the control that takes the tap, unlike the guide buttons, which expose an inner button().
  clockView_ = AlarmView::create();
  clockView_->setIsStorageClock(true);
  onTap(*clockView_, &StorageCleanResultView::jumpToAlarm);
  addSubview(clockView_);
  clockView_->showOrHideAlarmViewAnimation();
}

// ---- Actions ----

void StorageCleanResultView::jumpToAlarm() {
  MainScreenHooks::shared().track("JumpToStorageCleanAlarm", "ClickButton");
  platform::NotificationCenter::defaultCenter().post(kGoToAlarmNotification);
}

void StorageCleanResultView::cleanshareButton() {
  // The figure is read at the tap, not when the panel was built, so it is the one of the page now
  // shown.
  platform::NotificationCenter::defaultCenter().post(
      kShareNotification, nullptr, Value(Value::Dictionary{{kShareFigureKey, digitsStr_}}));
}

void StorageCleanResultView::jumpToMemClean() {
  const auto& hooks = MainScreenHooks::shared();
  hooks.track("JumpToMemoryClean", "ClickButton");
  // The hook is optional, and calling an empty std::function would throw. Without it, the tap is
  // only tracked.
  if (hooks.switchToMemBoost) hooks.switchToMemBoost();
}

void StorageCleanResultView::jumpToQuickBoost() {
  // Touches are blocked before the guide is asked for, so a second tap can't start it twice. The
  // delayed call below must undo this exactly once; an early return in between would leave the
  // whole app without touches.
  platform::ui::Application::shared().beginIgnoringInteractionEvents();
  platform::NotificationCenter::defaultCenter().post(kGuideNotification);
  MainScreenHooks::shared().track("StorageJumpToQuickBoost", "ClickButton");
  BeatUsers::resetQuickBoost();
  // Touches come back even when the page is gone by then: the call holds nothing of it.
  platform::performAfterDelay(nullptr, kGuideIgnoreSeconds, [] {
    platform::ui::Application::shared().endIgnoringInteractionEvents();
  });
}

}  // namespace tidora
