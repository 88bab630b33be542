/*
 * Draws a space figure and steps it down to zero on a repeating timer, in whole MB or tenths of a
 * GB. A countDown call stores the start value and tick interval, and kickOffTimer arms the timer
 * after a delay. Each tick draws the current value and then lowers it, until the tick that draws
 * zero calls finish, which leads to the owner's completion.
 */
#include "src/clean/SpaceCountDownView.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <cmath>
#include <cstdlib>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "src/clean/DigitHelper.h"
#include "src/clean/FigureLayout.h"
#include "src/clean/StorageHelper.h"

namespace tidora {

namespace {

// Far below the 0.1 GB step, so it absorbs float error without taking a real value for zero.
constexpr float kZero = 0.00001f;

std::shared_ptr<platform::ui::Label> rubbishLabel() {
  auto label =
      figureCaption({}, platform::Bundle::main().localizedString("storageClean_rubbish"));
  label->setTextAlignment(platform::ui::TextAlignment::Left);
  return label;
}

// The interval between ticks, kept finite: a count-down from nothing shows its zero at once.
double tickInterval(float steps) {
  // 300 steps give 0.01 s each. Zero steps divide to infinity, which becomes 0, as does a negative
  // result.
  const float speed = static_cast<float>(SpaceCountDownView::kRunSeconds) / steps;
  return std::isfinite(speed) && speed > 0 ? speed : 0;
}

}  // namespace

std::shared_ptr<SpaceCountDownView> SpaceCountDownView::create(const platform::ui::Rect& frame) {
  return std::make_shared<SpaceCountDownView>(Token{}, frame);
}

SpaceCountDownView::SpaceCountDownView(Token, const platform::ui::Rect& frame) : View(frame) {}

// Drops the delayed start or completion still waiting under this view, so an owner that lets go
// before then is not called.
SpaceCountDownView::~SpaceCountDownView() {
  platform::cancelPerformRequests(this);
  stop();
}

// Works only once a shared_ptr owns the view, so not from the constructor.
std::weak_ptr<SpaceCountDownView> SpaceCountDownView::weakSelf() {
  return std::static_pointer_cast<SpaceCountDownView>(shared_from_this());
}

void SpaceCountDownView::updateInitialDisplay(uint64_t bytes) {
  if (bytes < kGBFromBytes) {
    displayMB(StorageHelper::getSpaceCleanedInMB(bytes));
  } else {
    displayGB(StorageHelper::getSpaceInGB(bytes));
  }
}

void SpaceCountDownView::countDownMBFrom(int value, Completion completion) {
  countingMB_ = value;
  expectedMB_ = 0;
  showMBFlag_ = true;
  completion_ = std::move(completion);
  // Counting from 300 draws 301 values with 300 intervals between them, hence `value` steps.
  speed_ = tickInterval(static_cast<float>(value));
  kickOffTimer(kStartDelay);
}

void SpaceCountDownView::countDownGBFrom(float value, Completion completion) {
  countingGB_ = value;
  expectedGB_ = 0;
  showMBFlag_ = false;
  completion_ = std::move(completion);
  // Steps are tenths: 2.5 GB gives 25 steps of 0.12 s.
  speed_ = tickInterval(std::floor(value * 10));
  kickOffTimer(kStartDelay);
}

void SpaceCountDownView::kickOffTimer(double delay) {
  const auto weak = weakSelf();
  // Made now and added after the delay, so that after the first wait the first value shows at
  // once and after a resume one interval later.
  auto timer = platform::Timer::create(platform::Clock::now().addingTimeInterval(speed_), speed_, true,
                                       [weak](platform::Timer&) {
                                         auto self = weak.lock();
                                         if (!self) return;
                                         if (self->showMBFlag_) {
                                           self->updateMBValue();
                                         } else {
                                           self->updateGBValue();
                                         }
                                       });
  // Kept before the timer is running, so that stop can reach it during the wait.
  timer_ = timer;
  platform::performAfterDelay(this, delay, [timer] {
    // A stop during the wait has invalidated the timer, and it must not start after all.
    if (timer->isValid()) platform::RunLoop::main().addTimer(timer);
  });
}

// Touches only the timer; a completion already scheduled by finish still comes.
void SpaceCountDownView::stop() {
  if (!timer_) return;
  timer_->invalidate();
  timer_.reset();
}

void SpaceCountDownView::resume() {
  if (finished_) return;
  // kickOffTimer overwrites timer_ without invalidating the old one, which would tick on beside
  // the new.
  stop();
  kickOffTimer(0);
}

void SpaceCountDownView::updateMBValue() {
  // Drawn before the test, so zero is seen: from 2 the ticks draw 2, 1, 0 and the third finishes.
  displayMB(countingMB_);
  if (expectedMB_ >= countingMB_) {
    countingMB_ = expectedMB_;
    finish();
    return;
  }
  countingMB_ -= 1;
}

void SpaceCountDownView::updateGBValue() {
  displayGB(countingGB_);
  if (std::fabs(countingGB_ - expectedGB_) < kZero || countingGB_ < expectedGB_) {
    countingGB_ = expectedGB_;
    finish();
    return;
  }
  // Rounding to one decimal each time keeps binary error from piling up over many steps: 2.5
  // becomes 2.4, and 0.1 becomes 0.
  countingGB_ = std::strtof(fmt::sprintf("%.1f", countingGB_ - 0.1).c_str(), nullptr);
}

void SpaceCountDownView::finish() {
  stop();
  finished_ = true;
  const auto weak = weakSelf();
  platform::performAfterDelay(this, kCompletionDelay, [weak] {
    if (auto self = weak.lock()) self->triggerCompletion();
  });
}

void SpaceCountDownView::triggerCompletion() {
  // Guards the single call to the owner.
  if (completed_) return;
  completed_ = true;
  // The block holds its own copy of the completion, so it runs even if the view goes first.
  platform::runOnMain([completion = completion_] {
    if (completion) completion(true);
  });
}

void SpaceCountDownView::displayMB(int mb) {
  // Cleared before the checks, so a value without a shape leaves the figure empty.
  DigitHelper::resetDigits(*this);
  if (mb < 0) return;
  const std::string text = fmt::format("{}", mb);
  if (const auto shape = mbFigureShape(text)) {
    layoutFigure(*this, *shape, text, "mb.png", rubbishLabel(), true);
  }
}

void SpaceCountDownView::displayGB(float gb) {
  DigitHelper::resetDigits(*this);
  // Zero gets a lone "0" rather than "0.0".
  if (std::fabs(gb) < kZero) {
    layoutFigure(*this, FigureShape::kGBZero, "0", "gb.png", rubbishLabel(), true);
    return;
  }
  const GBFigureText figure = gbFigureText(gb);
  if (const auto shape = gbFigureShape(figure.text)) {
    layoutFigure(*this, *shape, figure.text, figure.unit, rubbishLabel(), true);
  }
}

}  // namespace tidora
