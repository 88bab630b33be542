// The storage screen's figure while it cleans: a percentage in digit pictures that counts from
// 0 to its target, one step per tick, over the time it is given, and then tells its owner once.
// It can be stopped (the app goes to the background) and resumed from where it stood.
//
// The tick holds the view weakly; a view let go stops its timer. Create with
// ScanningPercentageView::create. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/foundation/Timer.h"
#include "platform/ui/View.h"

namespace tidora {

class ScanningPercentageView : public platform::ui::View {
 public:
  using Completion = std::function<void(bool finished)>;

  static std::shared_ptr<ScanningPercentageView> create(const platform::ui::Rect& frame);

 private:
  struct Token {};

 public:
  ScanningPercentageView(Token, const platform::ui::Rect& frame);
  ~ScanningPercentageView() override;

  int countingPercent() const { return countingPercent_; }
  // The value the figure shows: a tick shows its value and then counts on, so this stays one
  // behind countingPercent() until the end. -1 before the first value.
  int shownPercent() const { return shownPercent_; }
  int expectedPercent() const { return expectedPercent_; }
  double duration() const { return duration_; }
  bool isComplete() const { return isComplete_; }
  const std::shared_ptr<platform::Timer>& timer() const { return timer_; }

  // Counts from 0 to `target` in steps of `seconds` / `target`: 0 shows at the first tick, the
  // target at tick target + 1, and `completion` follows through the main queue, once.
  void runTo(int target, double seconds, Completion completion);
  // Stops the ticks where they are.
  void stop();
  // Ticks on from the value that would have shown next.
  void resume();

  // Shows `percent` (0 to 100) with its sign; any other value leaves the figure empty.
  void displayPercent(int percent);
  // One tick.
  void updateValue();

 private:
  void initAndKickOffTimer();
  void triggerCompletion();

  int countingPercent_ = 0;
  int shownPercent_ = -1;
  int expectedPercent_ = 0;
  Completion completion_;
  std::shared_ptr<platform::Timer> timer_;
  double duration_ = 0;
  bool isComplete_ = false;
};

}  // namespace tidora
