// The storage screen's figure after a clean that gained space: the gain in digit pictures,
// captioned "junk", counted down to zero. It waits 1 s, then takes about 3 s whatever the amount
// (one MB a step, or a tenth of a GB), and tells its owner through the main queue 0.5 s after
// the zero has shown. The app going to the background stops it; coming back resumes it at once
// from where it stood. Once it has reached zero it is done: resuming it then does nothing, and
// it tells its owner only once.
//
// The timer and the delayed steps hold the view weakly; a view let go stops them. Create with
// SpaceCountDownView::create. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/foundation/Timer.h"
#include "platform/ui/View.h"

namespace tidora {

class SpaceCountDownView : public platform::ui::View {
 public:
  using Completion = std::function<void(bool finished)>;

  static constexpr double kStartDelay = 1.0;
  static constexpr double kRunSeconds = 3.0;
  static constexpr double kCompletionDelay = 0.5;
  // From here on the gain is shown and counted in GB.
  static constexpr uint64_t kGBFromBytes = uint64_t{1000} << 20;

  static std::shared_ptr<SpaceCountDownView> create(const platform::ui::Rect& frame);

 private:
  struct Token {};

 public:
  SpaceCountDownView(Token, const platform::ui::Rect& frame);
  ~SpaceCountDownView() override;

  int countingMB() const { return countingMB_; }
  float countingGB() const { return countingGB_; }
  bool showMBFlag() const { return showMBFlag_; }
  double speed() const { return speed_; }
  const std::shared_ptr<platform::Timer>& timer() const { return timer_; }
  // Zero has shown: the count-down is over.
  bool isFinished() const { return finished_; }

  // Shows the gain of `bytes` before the count-down: whole MB below 1000 MB, else GB.
  void updateInitialDisplay(uint64_t bytes);
  // Counts `value` MB (or GB in tenths) down to 0 and then calls `completion` once.
  void countDownMBFrom(int value, Completion completion);
  void countDownGBFrom(float value, Completion completion);
  // Stops the ticks where they are.
  void stop();
  // Ticks on at once from the value that would have shown next; nothing once zero has shown.
  void resume();

  // The figure for `mb` MB (0 to 999; anything else leaves it empty).
  void displayMB(int mb);
  // The figure for `gb` GB ("%.1f"; the single zero with the GB unit for 0; TB from 1000 GB).
  void displayGB(float gb);
  // One tick of either count-down.
  void updateMBValue();
  void updateGBValue();

 private:
  std::weak_ptr<SpaceCountDownView> weakSelf();
  void kickOffTimer(double delay);
  void finish();
  void triggerCompletion();

  int countingMB_ = 0;
  int expectedMB_ = 0;
  float countingGB_ = 0;
  float expectedGB_ = 0;
  bool showMBFlag_ = true;
  double speed_ = 0;
  Completion completion_;
  std::shared_ptr<platform::Timer> timer_;
  bool finished_ = false;
  bool completed_ = false;
};

}  // namespace tidora
