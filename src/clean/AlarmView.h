// The small alarm-clock button that slides in from the right edge of a result screen to invite
// the user to set up a reminder plan, as long as no plan of its kind (memory boost or storage
// clean) is switched on. The owner adds its own touch-up-inside action and the button to its
// view; hiding takes the button out of the view hierarchy, so the owner adds it again to show it
// later. While a slide runs, a later show or hide takes over: the button ends where the last call
// sends it.
//
// Create with AlarmView::create. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"

namespace tidora {

class AlarmView : public platform::ui::Control {
 public:
  // Where the button waits beyond the right edge of the 320-point screen, and where it shows.
  static constexpr double kHiddenX = 320;
  static constexpr double kShownX = 269;

  // A disabled button out of sight at (320, 15, 51, 44), whatever `frame` says.
  static std::shared_ptr<AlarmView> create(const platform::ui::Rect& frame = {});

 private:
  struct Token {};

 public:
  explicit AlarmView(Token);

  // False: the memory-boost reminder (plan type 0); true: the storage-clean one (type 1).
  bool isStorageClock() const { return isStorageClock_; }
  void setIsStorageClock(bool storage) { isStorageClock_ = storage; }

  const std::shared_ptr<platform::ui::ImageView>& alarmIcon() const { return alarmIcon_; }

  // True while no reminder plan of this button's kind is switched on.
  bool isNeedShow() const;
  // Slides the button in over 0.3 s (disabled until it stands) when it is needed and the
  // storage-clean module is on; hideAlarmView otherwise.
  void showOrHideAlarmViewAnimation();
  // Disables the button and takes it out of its superview: slid out over 0.3 s first when it
  // stands in its shown place, at once (and hidden) from anywhere else.
  void hideAlarmView();
  // Toggles the selected state and the pressed icon (touch-down presses, touch-up releases).
  void highLighted();

 private:
  void configView();

  std::shared_ptr<platform::ui::ImageView> alarmIcon_;
  bool isStorageClock_ = false;
  // Counts the slides asked for, so that the end of a slide overtaken by a later call does not
  // undo that call.
  uint64_t moves_ = 0;
};

}  // namespace tidora
