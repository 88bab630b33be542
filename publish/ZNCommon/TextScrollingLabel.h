// A label that shows a whole number with an optional unit right behind it ("40%", "120MB") and,
// when asked, counts from the number it shows to a new one in small timed steps, as the memory
// screens show a percentage or an amount of memory growing or shrinking.
//
// A count is a series of delayed calls on the main run loop, one every minAnimationDuration
// seconds over animationDuration seconds, each showing the number reached then; the first value
// shows on the next turn of the loop and the target after animationDuration. Starting a count, or
// cancelAnimationing, drops every step of the earlier count first, so its numbers never reach the
// text afterwards. The label owns its pending steps: destroying it drops them.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ui/Geometry.h"
#include "platform/ui/Label.h"

namespace tidora {

class TextScrollingLabel : public platform::ui::Label {
 public:
  // A label with the default timing: steps 0.1 s apart over 1.0 s. No unit, no text.
  explicit TextScrollingLabel(const platform::ui::Rect& frame = platform::ui::Rect{});
  ~TextScrollingLabel() override;

  // Not animated: shows `number` (with the unit) at once; a count that is running is left alone
  // and its remaining steps still apply. Animated: counts to `number` from a start read off the
  // text: without a unit or without text, the text's leading integer (0 for none); with a unit of
  // two or more UTF-16 units found in the text ("120MB"), the number in front of it; otherwise
  // (a one-character unit such as "%", or a unit the text lacks) 0, so a percentage counts up
  // from 0 each time.
  void setNumber(int number, bool animated);

  // Starts a count from `from` to `to`, replacing any count that is running: `from` shows on the
  // next turn of the loop, then a step every minAnimationDuration seconds (the value truncated
  // towards zero; steps that would pass `to` are left out), and `to` after animationDuration.
  // When the timing gives no usable step count (a minimum step that is not positive, a duration
  // that is not finite) the count is skipped and `to` shows at once.
  void setTextWithAnimationWithFrom(int from, int to);

  // One step of a count: shows `number` while a count runs; does nothing otherwise.
  void setIntegerNumberObject(int64_t number);

  // Stops the count: drops its pending steps, and the text keeps the last number shown.
  void cancelAnimationing();

  // The unit shown right after the number; nullopt (the default) for none. An empty unit shows
  // just the number but still counts as a unit for the start of an animated setNumber.
  const std::optional<std::string>& afterText() const { return afterText_; }
  void setAfterText(std::optional<std::string> afterText) { afterText_ = std::move(afterText); }
  // Total time of a count in seconds; 1.0 by default.
  double animationDuration() const { return animationDuration_; }
  void setAnimationDuration(double seconds) { animationDuration_ = seconds; }
  // Time between two steps in seconds; 0.1 by default.
  double minAnimationDuration() const { return minAnimationDuration_; }
  void setMinAnimationDuration(double seconds) { minAnimationDuration_ = seconds; }

  // The running (or last) count: its ends, the amount added per step, and whether steps apply.
  // The flag stays on after the last step, until cancelAnimationing.
  int fromInt() const { return fromInt_; }
  int toInt() const { return toInt_; }
  float changeInt() const { return changeInt_; }
  bool isAnimationing() const { return animationing_; }

  // The text the label shows for `number`: the number, then the unit if there is one.
  std::string textForNumber(int64_t number) const;

 private:
  // Where an animated setNumber starts counting from (see setNumber).
  int startOfAnimatedNumber() const;
  void scheduleStep(double delaySeconds, int value);

  double minAnimationDuration_ = 0.1;
  double animationDuration_ = 1.0;
  std::optional<std::string> afterText_;
  int fromInt_ = 0;
  int toInt_ = 0;
  bool animationing_ = false;
  float changeInt_ = 0;
};

}  // namespace tidora
