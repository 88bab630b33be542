/*
 * Builds the panel that follows a clean: a share area with result figures, or a no-need notice in
 * its place, and below them a suggestion of what to do next. create adds the fixed parts,
 * configViewWithArrayData fills in the figures, and showContentView or showNoNeedClearView picks
 * the half to show. showButton then reads from the user defaults which cleans have been run and
 * adds two buttons, one button or a tip. Button actions and animation ends hold the panel weakly,
 * so they do nothing once it is gone.
 */
#include "src/clean/ShareCompleteView.h"

#include <random>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextMetrics.h"
#include "publish/ZNCommon/common.h"
#include "src/clean/BeatUsers.h"
#include "src/clean/BigButtonView.h"
#include "src/clean/CleanFinishedButton.h"
#include "src/clean/MainScreenHooks.h"

namespace tidora {

using platform::Value;
using platform::ui::Color;
using platform::ui::Font;
using platform::ui::Image;
using platform::ui::ImageView;
using platform::ui::Label;
using platform::ui::Rect;
using platform::ui::View;
using platform::ui::ViewAnimation;

namespace {

constexpr double kWidth = 320;
// Both ends lie outside the 281 wide holder: the streak starts with its right edge at -22 and ends
// with its left edge at 289. Clipped by the holder, it glides in and out unseen.
const Rect kStreakStart = Rect::make(-100, 57, 78, 1);
const Rect kStreakEnd = Rect::make(289, 57, 78, 1);

// A static inside a function is made at its first use, so no initialization order between source
// files can matter.
ShareCompleteView::RandomSource& randomSource() {
  static ShareCompleteView::RandomSource source;
  return source;
}

uint32_t nextRandom() {
  // A source that was set takes precedence; without one, or after an empty one is set, the random
  // device answers.
  if (randomSource()) return randomSource()();
  static std::random_device device;
  return device();
}

std::string localized(const char* key) {
  return platform::Bundle::main().localizedString(key);
}

// The string under `key` of a figures entry; anything else reads as empty.
std::string entryText(const Value& entry, const char* key) {
  // A missing text costs one label its words but does not keep the rest of the figures from
  // showing.
  return entry[key].asString().value_or("");
}

double suggestionsY() {
  return common::isIphone5orTouch5() ? 98 : 93;
}

}  // namespace

// The row of suggestion buttons is 57 high, so it ends at 155 on the taller screens and at 150 on
// the others.
double ShareCompleteView::suggestionRowBottom() {
  return suggestionsY() + 57;
}

void ShareCompleteView::setRandomSource(RandomSource source) {
  randomSource() = std::move(source);
}

std::shared_ptr<ShareCompleteView> ShareCompleteView::create(const Rect& frame) {
  // The content is built after make_shared, not in the constructor: the button actions need
  // weakSelf, and shared_from_this works only once a shared_ptr owns the panel.
  auto view = std::make_shared<ShareCompleteView>(Token{}, frame);
  view->configContentView();
  view->configNoNeedView();
  return view;
}

ShareCompleteView::ShareCompleteView(Token, const Rect& frame) : View(frame) {
  contentView_ = std::make_shared<View>(Rect::make(0, 0, kWidth, 100));
  contentView_->setBackgroundColor(Color::clear());
  // Both halves start hidden and have the same frame; the show methods reveal one and hide the
  // other.
  contentView_->setHidden(true);
  addSubview(contentView_);
  noNeedView_ = std::make_shared<View>(Rect::make(0, 0, kWidth, 100));
  noNeedView_->setBackgroundColor(Color::clear());
  noNeedView_->setHidden(true);
  addSubview(noNeedView_);
}

std::weak_ptr<ShareCompleteView> ShareCompleteView::weakSelf() {
  return std::static_pointer_cast<ShareCompleteView>(shared_from_this());
}

std::shared_ptr<Label> ShareCompleteView::configLableWithFrame(const Rect& frame,
                                                               const std::string& text,
                                                               View& superview, const Font& font) {
  auto label = std::make_shared<Label>(frame);
  label->setText(text);
  label->setFont(font);
  label->setBackgroundColor(Color::clear());
  label->setTextColor(Color::white());
  label->setTextAlignment(platform::ui::TextAlign::Center);
  superview.addSubview(label);
  return label;
}

void ShareCompleteView::configContentView() {
  const Font font = Font::fontWithName("Helvetica-Light", 16);
  const std::string share = localized("sharecomplete_share");
  const auto shareSize = platform::ui::sizeWithFont(share, font);
  // Centres icon and text together, with 30 points set aside for the icon. A text 90 wide gives
  // left = 100, the icon at 102 and the text at 130.
  const double left = (kWidth - (shareSize.width + 30)) / 2;

  bgView_ = std::make_shared<ImageView>(Rect::make(15.5, 0, 289, 94));
  bgView_->setImage(Image::namedOrMissing("shareBgView.png"));
  bgView_->setBackgroundColor(Color::clear());
  contentView_->addSubview(bgView_);

  // Added after the background and before icon, text and button, so the streak passes over the
  // picture but under the words.
  flashHolder_ = std::make_shared<View>(Rect::make(19.5, 0, 281, 94));
  flashHolder_->setBackgroundColor(Color::clear());
  flashImageView_ = std::make_shared<ImageView>(kStreakStart);
  flashImageView_->setImage(Image::namedOrMissing("btnlight.png"));
  flashImageView_->setHidden(true);
  flashHolder_->addSubview(flashImageView_);
  contentView_->addSubview(flashHolder_);

  auto icon = std::make_shared<ImageView>(Rect::make(left + 2, 64, 21, 21));
  icon->setImage(Image::namedOrMissing("share.png"));
  contentView_->addSubview(icon);
  configLableWithFrame(Rect::make(left + 30, 60, shareSize.width, 25), share, *contentView_, font);

  shareButton_ = std::make_shared<platform::ui::Button>(Rect::make(15.5, 0, 289, 96));
  shareButton_->setTag(kShareButtonTag);
  // The panel owns the button and the button owns its actions, so a strong reference here would be
  // a cycle that keeps the panel alive.
  const auto weak = weakSelf();
  // Turns a member function into a button action that first checks whether the panel still exists.
  const auto on = [weak](void (ShareCompleteView::*step)()) {
    return [weak, step](platform::ui::Control&) {
      if (auto self = weak.lock()) ((*self).*step)();
    };
  };
  // Pressing dims the background, and letting go restores it: outside the button through
  // resetAlpha, inside through shareClearMemory, which also shares.
  shareButton_->addTarget(this, on(&ShareCompleteView::shareClearMemory),
                          platform::ui::kControlEventTouchUpInside);
  shareButton_->addTarget(this, on(&ShareCompleteView::selectAlpha),
                          platform::ui::kControlEventTouchDown);
  shareButton_->addTarget(this, on(&ShareCompleteView::resetAlpha),
                          platform::ui::kControlEventTouchUpOutside);
  // Added last, so that it lies over the picture, the icon and the text and takes the touches for
  // the whole area.
  contentView_->addSubview(shareButton_);
}

void ShareCompleteView::configNoNeedView() {
  noNeedButton_ =
      BigButtonView::create(Rect::make(15.5, common::isIphone5orTouch5() ? 72 : 67, kWidth, 50));
  noNeedButton_->setType(BigButtonView::kTypeNoNeed);
  // It looks like a button but only states a result, so it takes no taps.
  noNeedButton_->button()->setEnabled(false);
  noNeedView_->addSubview(noNeedButton_);
}

void ShareCompleteView::configViewWithArrayData(const Value::Array& data) {
  // Without entries there is nothing to lay out, and the column width below would divide by zero.
  if (data.empty()) return;
  // The columns share 281 points and start 4 points into the background. Two entries get 140.5
  // each, with the line between them at 140.5 - 0.5 + 4 = 144.
  const double column = 281.0 / static_cast<double>(data.size());
  const Font captionFont = Font::fontWithName("Helvetica-Light", 11);
  const Font numberFont = Font::fontWithName("Helvetica-Light", 18);
  const Font unitFont = Font::fontWithName("Helvetica-Light", 9);
  for (size_t i = 0; i < data.size(); ++i) {
    const Value& entry = data[i];
    const double m = column * static_cast<double>(i);
    if (i > 0) {
      auto separator = std::make_shared<View>(Rect::make(m - 0.5 + 4, 2, 1, 55));
      separator->setBackgroundColor(Color(1, 1, 1, 0.4));
      bgView_->addSubview(separator);
    }
    configLableWithFrame(Rect::make(m + 4, 10, column, 20), entryText(entry, kKeyTitle), *bgView_,
                         captionFont);

    const std::string number = entryText(entry, kKeyNumber);
    const std::string unit = entryText(entry, kKeyUnit);
    const std::string image = entryText(entry, kKeyImage);
    const auto numberSize = platform::ui::sizeWithFont(number, numberFont);
    const auto unitSize = platform::ui::sizeWithFont(unit, unitFont);
    const double a = numberSize.width, f = numberSize.height;
    const double w = unitSize.width, uf = unitSize.height;
    // Figure and unit centred together; wider than the column, they start left of it.
    const double b = (column - a - w) / 2;
    double x = m + b + 4;
    if (!image.empty()) {
      auto icon = std::make_shared<ImageView>(Rect::make(m + b - 10 + 4, 32, 20, 16));
      icon->setImage(Image::namedOrMissing(image));
      bgView_->addSubview(icon);
      // The icon is 20 wide and starts 10 to the left of the figure's usual place, so icon, figure
      // and unit stay centred together. In the example above the icon covers 39.25 to 59.25 and
      // the figure follows.
      x = m + b - 10 + 20 + 4;
    }
    // The y values are worked out from the bottom edges, so different font sizes still line up:
    // the figure ends at 51 and the smaller unit at 49.5.
    configLableWithFrame(Rect::make(x, 61 - f - 10, a, f), number, *bgView_, numberFont);
    configLableWithFrame(Rect::make(x + a, 61 - uf - 10 - 1.5, w, uf), unit, *bgView_, unitFont);
  }
}

// Green after a memory clean, blue otherwise. The flag is read when one of the halves is shown, so
// it has to be set before that.
void ShareCompleteView::applyBackgroundColor() {
  setBackgroundColor(isMemoryClean_ ? Color::rgb(6, 134, 73) : Color::rgb(17, 95, 177));
}

void ShareCompleteView::showContentView() {
  contentView_->setHidden(false);
  noNeedView_->setHidden(true);
  applyBackgroundColor();
}

void ShareCompleteView::showNoNeedClearView() {
  noNeedView_->setHidden(false);
  contentView_->setHidden(true);
  applyBackgroundColor();
}

void ShareCompleteView::showButton() {
  const auto moveNoNeed = [this](double dy) {
    Rect frame = noNeedView_->frame();
    frame.origin.y += dy;
    noNeedView_->setFrame(frame);
  };
  // Lifts the no-need notice to make room for the buttons; the last case, which shows a tip, puts
  // it back.
  moveNoNeed(-20);
  auto& defaults = platform::UserDefaults::standard();
  const bool storageCleaned = defaults.boolForKey("Tidora_StorageClean");
  // The date itself does not matter here: that one is stored counts as a quick boost having been
  // run.
  const bool quickBoosted = defaults.dateForKey("boostnow.lastrundate").has_value();
  const double y = suggestionsY();
  const auto weak = weakSelf();
  const auto tap = [weak](void (ShareCompleteView::*jump)()) {
    return [weak, jump](platform::ui::Control&) {
      if (auto self = weak.lock()) ((*self).*jump)();
    };
  };

  // Neither has been run, so both are offered side by side: 141 + 7 + 141 = 289 points, the width
  // of the single button. The flash goes to the quick boost alone.
  if (!storageCleaned && !quickBoosted) {
    storageButton_ = CleanFinishedButton::create(Rect::make(15.5, y, 141, 57));
    storageButton_->setType(CleanFinishedButton::kTypeStorageClean);
    storageButton_->button()->addTarget(this, tap(&ShareCompleteView::jumpToStorageClean),
                                        platform::ui::kControlEventTouchUpInside);
    addSubview(storageButton_);
    quickBoostButton_ = CleanFinishedButton::create(Rect::make(163.5, y, 141, 57));
    quickBoostButton_->setType(CleanFinishedButton::kTypeQuickBoost);
    quickBoostButton_->button()->addTarget(this, tap(&ShareCompleteView::jumpToQuickBoost),
                                           platform::ui::kControlEventTouchUpInside);
    addSubview(quickBoostButton_);
    quickBoostButton_->startFlash();
    return;
  }
  // True when exactly one of the two has been run; the big button then offers the other one.
  if (storageCleaned != quickBoosted) {
    const bool toStorage = !storageCleaned;
    bigButton_ = BigButtonView::create(Rect::make(15.5, y, 289, 57));
    bigButton_->setType(toStorage ? BigButtonView::kTypeStorageClean
                                  : BigButtonView::kTypeQuickBoost);
    bigButton_->button()->addTarget(this,
                                    tap(toStorage ? &ShareCompleteView::jumpToStorageClean
                                                  : &ShareCompleteView::jumpToQuickBoost),
                                    platform::ui::kControlEventTouchUpInside);
    addSubview(bigButton_);
    bigButton_->startFlash();
    return;
  }
  // Both have been run, so there is nothing left to suggest. The streak draws the eye to the share
  // area instead, provided that half is the one on show.
  if (!contentView_->isHidden()) startFlash();
  addTipView();
  moveNoNeed(20);
}

void ShareCompleteView::addTipView() {
  static const char* const kTips[] = {"tip_memoryTip1", "tip_memoryTip2", "tip_memoryTip3"};
  tipLabel_ = std::make_shared<Label>(Rect::make(15.5, suggestionsY(), 289, 52));
  tipLabel_->setTextColor(Color::white());
  tipLabel_->setBackgroundColor(Color::clear());
  tipLabel_->setFont(Font::systemFontOfSize(14));
  // Zero lifts the limit on lines, so a long tip wraps instead of being cut.
  tipLabel_->setNumberOfLines(0);
  tipLabel_->setTextAlignment(platform::ui::TextAlign::Center);
  // The remainder picks an index from 0 to 2, so it has to change together with the number of
  // tips.
  tipLabel_->setText(localized(kTips[nextRandom() % 3]));
  // A tip of more than two lines starts lower, so that its last line stays on the panel.
  if (platform::ui::sizeWithFont(tipLabel_->text(), tipLabel_->font()).width > 578) {
    // The width measured is that of the text on a single line, and 578 is twice the label's 289.
    Rect frame = tipLabel_->frame();
    frame.origin.y += 15;
    tipLabel_->setFrame(frame);
  }
  addSubview(tipLabel_);
}

void ShareCompleteView::setTarget(const void* target, platform::ui::Control::Action action) {
  // Comes on top of the panel's own action for the same event and does not replace it.
  shareButton_->addTarget(target, std::move(action), platform::ui::kControlEventTouchUpInside);
}

void ShareCompleteView::startFlash() {
  // Clipping has to be on before the streak shows, since it starts to the left of the holder.
  flashHolder_->setClipsToBounds(true);
  flashImageView_->setHidden(false);
  flashing();
}

// One pass of the streak. Its completion starts the next pass, so the flashing goes on until
// isEndFlash_ is seen or the panel is gone.
void ShareCompleteView::flashing() {
  ViewAnimation::animateWithDuration(
      kFlashSeconds, [this] { flashImageView_->setFrame(kStreakEnd); },
      [weak = weakSelf()](bool) {
        auto self = weak.lock();
        if (!self) return;
        // The flag is looked at between passes, so a pass under way still reaches the right end
        // before the streak and its holder go.
        if (self->isEndFlash_) {
          self->flashImageView_->setHidden(true);
          self->flashHolder_->setClipsToBounds(false);
          self->flashHolder_->removeFromSuperview();
          return;
        }
        // Set outside an animation, so the streak jumps back to the left, where the clipping hides
        // it, instead of gliding back.
        self->flashImageView_->setFrame(kStreakStart);
        self->flashing();
      });
}

void ShareCompleteView::selectAlpha() {
  bgView_->setAlpha(0.4);
}

void ShareCompleteView::resetAlpha() {
  bgView_->setAlpha(1);
}

void ShareCompleteView::shareClearMemory() {
  // The touch ended inside the button, so the handler for an outside release does not run and the
  // dimming is undone here.
  resetAlpha();
  // The notification goes out for a memory clean only; other actions added with setTarget run in
  // either case.
  if (isMemoryClean_) platform::NotificationCenter::defaultCenter().post(kShareNotification);
}

void ShareCompleteView::jumpToStorageClean() {
  const auto& hooks = MainScreenHooks::shared();
  hooks.track("JumpToStorageClean", "ClickButton");
  // The switch is optional: with none set, the tap is still tracked but the screen stays.
  if (hooks.switchToStorageClean) hooks.switchToStorageClean();
}

void ShareCompleteView::jumpToQuickBoost() {
  auto& application = platform::ui::Application::shared();
  // Touches are off before the notification is posted, so no second tap can come in while its
  // receivers act.
  application.beginIgnoringInteractionEvents();
  platform::NotificationCenter::defaultCenter().post(kGuideNotification);
  MainScreenHooks::shared().track("MemoryJumpToQuickBoost", "ClickButton");
  BeatUsers::resetQuickBoost();
  // Touches come back even when the panel is gone by then: the call holds nothing of it.
  platform::performAfterDelay(nullptr, kGuideIgnoreSeconds, [] {
    // Pairs with the begin call made on the tap; without it the app would go on ignoring touches.
    platform::ui::Application::shared().endIgnoringInteractionEvents();
  });
}

}  // namespace tidora
