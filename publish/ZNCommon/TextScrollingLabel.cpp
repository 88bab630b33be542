#include "publish/ZNCommon/TextScrollingLabel.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/foundation/NumberParsing.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"

namespace tidora {
namespace {

// The value truncated towards zero; a float just past the int range (INT_MAX reads as 2^31 in
// single precision) stays at the range's end.
int truncated(float value) {
  if (value >= 2147483648.0f) return INT_MAX;
  if (value <= -2147483648.0f) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace

TextScrollingLabel::TextScrollingLabel(const platform::ui::Rect& frame)
    : platform::ui::Label(frame) {}

TextScrollingLabel::~TextScrollingLabel() {
  // The steps call back into this label; none may run once it is gone.
  platform::cancelPerformRequests(this);
}

std::string TextScrollingLabel::textForNumber(int64_t number) const {
  // The number is printed as a 32-bit int, as the "%d" format always did.
  const auto shown = static_cast<int32_t>(number);
  if (afterText_) return fmt::format("{}{}", shown, *afterText_);
  return fmt::format("{}", shown);
}

int TextScrollingLabel::startOfAnimatedNumber() const {
  const std::string& current = text();
  if (!afterText_ || current.empty()) return platform::intValue(current);
  const std::u16string text16 = platform::toUtf16(current);
  const std::u16string unit16 = platform::toUtf16(*afterText_);
  // An empty unit is never found; a one-character unit such as "%" restarts the count from 0.
  if (unit16.size() < 2 || text16.find(unit16) == std::u16string::npos) return 0;
  const std::string number = platform::utf16Substring(current, 0, text16.size() - unit16.size());
  // The original stored the word-sized integerValue in an int: the low 32 bits.
  return static_cast<int>(platform::integerValue(number));
}

void TextScrollingLabel::setNumber(int number, bool animated) {
  if (!animated) {
    setText(textForNumber(number));
    return;
  }
  setTextWithAnimationWithFrom(startOfAnimatedNumber(), number);
}

void TextScrollingLabel::scheduleStep(double delaySeconds, int value) {
  platform::performAfterDelay(this, delaySeconds, [this, value] { setIntegerNumberObject(value); });
}

void TextScrollingLabel::setTextWithAnimationWithFrom(int from, int to) {
  fromInt_ = from;
  toInt_ = to;
  cancelAnimationing();
  animationing_ = true;

  const double steps = animationDuration_ / minAnimationDuration_;
  if (!(minAnimationDuration_ > 0) || !std::isfinite(animationDuration_) || !std::isfinite(steps) ||
      steps >= static_cast<double>(INT_MAX) || steps <= static_cast<double>(INT_MIN)) {
    // Without a usable step count the delays would be infinite or NaN: show the target now.
    setIntegerNumberObject(to);
    return;
  }
  const int count = static_cast<int>(steps);
  if (count != 0) {
    changeInt_ = static_cast<float>(int64_t{to} - from) / static_cast<float>(count);
  }

  scheduleStep(0, from);
  // The delays add up step by step in single precision, so the last in-between step can fall a
  // hair after animationDuration; it is held at animationDuration, where it still runs before the
  // target (equal times run in the order scheduled), so a truncated in-between value such as 52
  // of a count to 53 never shows last.
  const auto step = static_cast<float>(minAnimationDuration_);
  float delay = 0;
  for (int i = 1; i <= count; ++i) {
    const float value = static_cast<float>(from) + changeInt_ * static_cast<float>(i);
    if ((from < to && value > static_cast<float>(to)) ||
        (from > to && value < static_cast<float>(to))) {
      break;
    }
    delay += step;
    scheduleStep(std::min(static_cast<double>(delay), animationDuration_), truncated(value));
  }
  scheduleStep(animationDuration_, to);
}

void TextScrollingLabel::setIntegerNumberObject(int64_t number) {
  if (!animationing_) return;
  setText(textForNumber(number));
}

void TextScrollingLabel::cancelAnimationing() {
  animationing_ = false;
  platform::cancelPerformRequests(this);
}

}  // namespace tidora
