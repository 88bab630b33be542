// The big round action button at the bottom centre of both main screens (memory boost and
// storage clean). It shows a short state text (scan, clean, cleaning, done), swaps its image set
// with the state and, on the memory screen, with how full the memory is, and plays a light while
// work runs: a ring turning in quarter-turns on capable devices, a pulsing glow on old ones. The
// screens drive it through the state operations below; each one that makes the button tappable
// also names the action of the next tap, which replaces the previous one.
//
// The lights are animations on the main run loop. One cut short (the app entering the background
// takes every animation off) clears the running flags while spinningType() keeps which light was
// meant to run, so resume() (on return to the foreground, and from the screens' appearance)
// starts it again.
//
// Create with DazzlingButton::create; the screens hold it. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace tidora {

class DazzlingButton : public platform::ui::Button {
 public:
  // Which light resume() restarts.
  static constexpr int kSpinTypeReady = 0;
  static constexpr int kSpinTypeWorking = 1;
  static constexpr int kSpinTypeNone = 2;

  // A button of `frame` (both screens use 108 x 70) with its label and lights made, the glow or
  // the ring made invisible by the device's class, the green image set, and resume() registered
  // for the return to the foreground.
  static std::shared_ptr<DazzlingButton> create(const platform::ui::Rect& frame);

 private:
  struct Token {};

 public:
  DazzlingButton(Token, const platform::ui::Rect& frame);

  const std::shared_ptr<platform::ui::Label>& textLabel() const { return textLabel_; }
  const std::shared_ptr<platform::ui::ImageView>& cyclingLightView() const { return ring_; }
  const std::shared_ptr<platform::ui::ImageView>& alphaLightView() const { return glow_; }
  const std::shared_ptr<platform::ui::ImageView>& readyLightView() const { return readyLight_; }
  bool spinning() const { return spinning_; }
  bool readySpinning() const { return readySpinning_; }
  int spinningType() const { return spinningType_; }
  // Whether replaceAction has recorded an action, and the target it was recorded for.
  bool hasLastAction() const { return hasLastAction_; }
  const void* target() const { return target_; }

  // ---- State operations of the storage-clean screen ----
  void showScanning();
  void showReadyToCleanWithAction(Action action, const void* target);
  void showCleaning();
  void showCompletedWithAction(Action action, const void* target);

  // ---- State operations of the memory-boost screen ----
  void showMemScanWithAction(Action action, const void* target);
  void showMemScanning();
  void showMemReadyToCleanWithAction(Action action, const void* target);
  void showMemNoNeedToCleanWithAction(Action action, const void* target);
  void showMemCleaning();
  void showMemCompletedWithAction(Action action, const void* target);

  // ---- Image sets ----
  // Green set (memory screen default).
  void configMemEnableButton();
  // Storage screen set.
  void configEnableButton();
  // Orange (yes) or green (no) set; red (yes) or green (no) set.
  void turnYellow(bool yellow);
  void turnRed(bool red);
  // Gives the memory screen's ring and glow their images.
  void setMemLightViewImage();
  // Grey text with a light shadow while work runs or nothing is to do; white text otherwise.
  void setGoingFontColor(bool going);

  // True when the label shows the localized "storageClean_cleanComplete".
  bool isCompletePageShow() const;

  // ---- Lights ----
  // Restarts the light spinningType() names (nothing for kSpinTypeNone).
  void resume();
  void startSpin();
  void stopSpin();
  void startReadySpin();
  void stopReadySpin();
  // One pulse of the glow, chained while spinning() holds.
  void accelerateSpin();
  // One quarter-turn of `view` with `curve`; the next one is chained from its completion.
  // startSpin and startReadySpin begin a new chain: the turns of one they replace (a light
  // stopped and started again while its last turn runs) stop without touching the flags.
  void spinWithOptions(platform::ui::AnimationOptions curve,
                       const std::shared_ptr<platform::ui::ImageView>& view);

  // Makes `action` the button's one touch-up-inside action: the recorded action is removed for
  // `target` first (when one is recorded and `target` is non-null). `target` is not retained.
  void replaceAction(Action action, const void* target);

  // False for the models of the first four phone and touch generations; true for any other
  // model string.
  static bool isHighDevice(const std::string& deviceModel);
  bool isHighDevice() const;

 private:
  void setup();
  void setImageSet(const std::string& normal, const std::string& highlighted,
                   const std::string& disabled);
  void setText(const char* key);
  void addRing();

  std::shared_ptr<platform::ui::Label> textLabel_;
  std::shared_ptr<platform::ui::ImageView> ring_;
  std::shared_ptr<platform::ui::ImageView> glow_;
  std::shared_ptr<platform::ui::ImageView> readyLight_;
  // Each start of a light begins a new chain of turns or pulses; a chain that a newer one has
  // replaced ends quietly instead of clearing the flags the newer one runs on.
  uint64_t& chainOf(const platform::ui::ImageView* view);
  uint64_t ringChain_ = 0;
  uint64_t glowChain_ = 0;
  uint64_t readyChain_ = 0;

  bool spinning_ = false;
  bool readySpinning_ = false;
  int spinningType_ = kSpinTypeReady;
  bool hasLastAction_ = false;
  const void* target_ = nullptr;
  platform::ObserverToken foregroundObserver_;
};

}  // namespace tidora
