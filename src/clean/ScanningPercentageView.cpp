/*
 * Counts a percentage up from 0 to a target on a repeating timer and draws each value as digit
 * images with a percent sign. runTo() sets the target, duration and completion and starts the
 * timer; each tick goes through updateValue(), which shows the current value and then advances it.
 * stop() keeps the count, so resume() goes on from there. At the target the timer stops and the
 * completion is posted to the main thread.
 */
#include "src/clean/ScanningPercentageView.h"

#include <fmt/format.h>

#include <cmath>

#include "platform/foundation/RunLoop.h"
#include "src/clean/DigitHelper.h"

namespace tidora {

using platform::ui::Rect;

namespace {

const Rect kSignOneDigit = Rect::make(156, 0, 84, 88);
const Rect kSignTwoDigits = Rect::make(176, 0, 84, 88);
const Rect kSignThreeDigits = Rect::make(205, 0, 84, 88);

}  // namespace

std::shared_ptr<ScanningPercentageView> ScanningPercentageView::create(const Rect& frame) {
  auto view = std::make_shared<ScanningPercentageView>(Token{}, frame);
  view->setBackgroundColor(platform::ui::Color::clear());
  return view;
}

ScanningPercentageView::ScanningPercentageView(Token, const Rect& frame) : View(frame) {}

ScanningPercentageView::~ScanningPercentageView() {
  stop();
}

void ScanningPercentageView::runTo(int target, double seconds, Completion completion) {
  countingPercent_ = 0;
  expectedPercent_ = target;
  duration_ = seconds;
  completion_ = std::move(completion);
  initAndKickOffTimer();
}

void ScanningPercentageView::stop() {
  if (!timer_) return;
  timer_->invalidate();
  timer_.reset();
}

void ScanningPercentageView::resume() {
  initAndKickOffTimer();
}

// Stops a running timer first, so that two never advance the same count. It uses
// shared_from_this(), so the view must already be owned by a shared_ptr, as create() arranges.
void ScanningPercentageView::initAndKickOffTimer() {
  stop();
  // One step per percent: a target of 100 over 5 seconds ticks every 0.05 s.
  double interval = duration_ / expectedPercent_;
  // A target of 0 (or below) still shows its one value after the whole duration.
  if (!std::isfinite(interval) || interval < 0) interval = duration_;
  // The view owns the timer, so a strong capture would keep the view alive for as long as the
  // timer runs.
  std::weak_ptr<ScanningPercentageView> weak =
      std::static_pointer_cast<ScanningPercentageView>(shared_from_this());
  timer_ = platform::Timer::scheduled(interval, true, [weak] {
    if (auto self = weak.lock()) self->updateValue();
  });
}

void ScanningPercentageView::updateValue() {
  // The value is shown before it is advanced, so both 0 and the target appear: a target of 3 takes
  // four ticks, for 0, 1, 2 and 3.
  displayPercent(countingPercent_);
  if (countingPercent_ < expectedPercent_) {
    ++countingPercent_;
    return;
  }
  stop();
  // A resume() after the end ticks once more, and this flag keeps the completion from being posted
  // again.
  if (isComplete_) return;
  isComplete_ = true;
  triggerCompletion();
}

void ScanningPercentageView::triggerCompletion() {
  // The completion is captured by copy, so the posted call doesn't need the view.
  platform::runOnMain([completion = completion_] {
    if (completion) completion(true);
  });
}

void ScanningPercentageView::displayPercent(int percent) {
  shownPercent_ = percent;
  DigitHelper::resetDigits(*this);
  const std::string text = fmt::format("{}", percent);
  // The sign moves right as digits are added (x = 156, 176, 205). A value outside 0 to 100 is
  // recorded but adds no images.
  if (percent >= 0 && percent <= 9) {
    addSubview(DigitHelper::getUnitImageView(kSignOneDigit, "percentSign.png"));
    DigitHelper::layoutMBOneDigitView(*this, text);
  } else if (percent >= 10 && percent <= 99) {
    addSubview(DigitHelper::getUnitImageView(kSignTwoDigits, "percentSign.png"));
    DigitHelper::layoutMBTwoDigitsView(*this, text);
  } else if (percent == 100) {
    addSubview(DigitHelper::getUnitImageView(kSignThreeDigits, "percentSign.png"));
    DigitHelper::layoutMBThreeDigitsView(*this, text);
  }
}

}  // namespace tidora
