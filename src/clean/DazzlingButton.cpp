/*
 * A button whose text, colours, tap action and moving lights follow the stages of a scan or clean;
 * the caller moves it on through the show methods. Work is shown by a turning ring on faster
 * devices and a blinking glow on slow ones, and readiness by a light of its own. Each motion is a
 * chain of short animations whose completion starts the next while a flag is set, and chain
 * numbers retire callbacks of earlier runs. The kind of motion is remembered apart from the flags,
 * so that a return to the foreground can restart it.
 */
#include "src/clean/DazzlingButton.h"

#include <array>
#include <numbers>
#include <string_view>

#include "platform/foundation/Bundle.h"
#include "platform/ui/ApplicationNotifications.h"
#include "platform/ui/Image.h"
#include "src/clean/MainScreenHooks.h"

namespace tidora {

using platform::ui::AnimationOptions;
using platform::ui::Color;
using platform::ui::Image;
using platform::ui::ImageView;
using platform::ui::Rect;
using platform::ui::ViewAnimation;

namespace {

// Shared by both completed states and isCompletePageShow(), which recognises them by this text.
constexpr char kCompleteKey[] = "storageClean_cleanComplete";

// The first four generations of phones and touches: too slow to turn the ring smoothly.
constexpr std::array<std::string_view, 13> kLowModels = {
    "iPhone1,1", "iPhone1,2", "iPhone2,1", "iPhone3,1", "iPhone3,2", "iPhone3,3", "iPhone4,1",
    "iPhone4,2", "iPhone4,3", "iPod1,1",   "iPod2,1",   "iPod3,1",   "iPod4,1"};

std::shared_ptr<Image> image(const std::string& name) {
  return Image::namedOrMissing(name);
}

}  // namespace

std::shared_ptr<DazzlingButton> DazzlingButton::create(const Rect& frame) {
  auto button = std::make_shared<DazzlingButton>(Token{}, frame);
  // Cannot move into the constructor: setup() calls shared_from_this(), which works only once a
  // shared pointer owns the button.
  button->setup();
  return button;
}

DazzlingButton::DazzlingButton(Token, const Rect& frame) : Button(frame) {}

void DazzlingButton::setup() {
  // Read once, so the label does not follow a later resize. A button 109 points wide and high gets
  // a label 73 wide at y 74, which leaves 15 points below it.
  const double w = bounds().size.width;
  const double h = bounds().size.height;
  textLabel_ = std::make_shared<platform::ui::Label>(Rect{{18, h - 35}, {w - 36, 20}});
  textLabel_->setBackgroundColor(Color::clear());
  textLabel_->setFont(platform::ui::Font::systemFontOfSize(20));
  textLabel_->setTextColor(Color::white());
  textLabel_->setShadowColor(Color(0, 0, 0, 0.2));
  textLabel_->setShadowOffset({0, 1});
  textLabel_->setTextAlignment(platform::ui::TextAlign::Center);
  // Translations differ in length; a long one is shrunk towards the label's width.
  textLabel_->setAdjustsFontSizeToFitWidth(true);
  addSubview(textLabel_);

  // The lights reach beyond the button's bounds, centred on its disc.
  ring_ = std::make_shared<ImageView>(Rect{{-2.5, -4}, {114, 114}});
  // Ring and glow share the centre (54.5, 53): -2.5 + 57 and -4 + 57 for the ring, -11 + 65.5 and
  // -12.5 + 65.5 for the glow. The figures do not depend on the bounds, so a button of another
  // size needs other ones.
  glow_ = std::make_shared<ImageView>(Rect{{-11, -12.5}, {131, 131}});
  // Only the glow is a subview from the start; the other two lights go in beneath the label when a
  // state needs them.
  addSubview(glow_);
  readyLight_ = std::make_shared<ImageView>(Rect{{-11, -12.5}, {131, 131}});
  readyLight_->setImage(image("storageCleanReadyLight.png"));

  // Weak, because a strong pointer in the observer's block would let the notification centre keep
  // the button alive.
  std::weak_ptr<DazzlingButton> weak = std::static_pointer_cast<DazzlingButton>(shared_from_this());
  foregroundObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
      platform::ui::kApplicationWillEnterForegroundNotification, nullptr,
      [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->resume();
      });

  // Hides the light this device will not use; startSpin() makes the same choice again.
  if (isHighDevice()) {
    glow_->setAlpha(0);
  } else {
    ring_->setAlpha(0);
  }
  configMemEnableButton();
}

// ---- Image sets ----

void DazzlingButton::setImageSet(const std::string& normal, const std::string& highlighted,
                                 const std::string& disabled) {
  setBackgroundImage(image(normal), platform::ui::kControlStateNormal);
  setBackgroundImage(image(highlighted), platform::ui::kControlStateHighlighted);
  // An empty name keeps the disabled image set earlier instead of clearing it.
  if (!disabled.empty()) {
    setBackgroundImage(image(disabled), platform::ui::kControlStateDisabled);
  }
}

void DazzlingButton::configMemEnableButton() {
  setImageSet("greenbtnnormal.png", "greenbtnpressed.png", "mem_btngrey.png");
}

// showCleaning() sets no images, so after showReadyToCleanWithAction() its disabled look comes
// from the set installed here.
void DazzlingButton::configEnableButton() {
  setImageSet("storageCleanActionButtonNormal.png", "storageCleanActionButtonPressed.png",
              "storageCleanActionButtonActing.png");
}

// Yellow and red do not stack: the last call wins, and passing false to either brings back the
// green set whatever was shown before.
void DazzlingButton::turnYellow(bool yellow) {
  if (yellow) {
    setImageSet("orggreenbtnnormal.png", "orggreenbtnpressed.png", "mem_btngrey.png");
  } else {
    configMemEnableButton();
  }
}

void DazzlingButton::turnRed(bool red) {
  if (red) {
    setImageSet("redgreenbtnnormal.png", "redgreenbtnpressed.png", "mem_btngrey.png");
  } else {
    configMemEnableButton();
  }
}

// setup() gives ring_ and glow_ no pictures, so they have nothing to show until this has run.
void DazzlingButton::setMemLightViewImage() {
  ring_->setImage(image("greenButtonLight.png"));
  glow_->setImage(image("green_button_light.png"));
}

// Follows the grey look, not the enabled state: showMemNoNeedToCleanWithAction() asks for grey on
// a button that can still be tapped.
void DazzlingButton::setGoingFontColor(bool going) {
  if (going) {
    textLabel_->setTextColor(Color(146 / 255.0, 146 / 255.0, 146 / 255.0, 1));
    textLabel_->setShadowColor(Color(1, 1, 1, 0.5));
  } else {
    textLabel_->setTextColor(Color::white());
    textLabel_->setShadowColor(Color(0, 0, 0, 0.2));
  }
}

void DazzlingButton::setText(const char* key) {
  textLabel_->setText(platform::Bundle::main().localizedString(key));
}

void DazzlingButton::addRing() {
  // Kept below the label so the light never covers the text.
  insertSubviewBelowSubview(ring_, textLabel_);
}

bool DazzlingButton::isCompletePageShow() const {
  // The shown text is the only record of this state, so no other state's text may be translated to
  // the same words.
  return textLabel_->text() == platform::Bundle::main().localizedString(kCompleteKey);
}

// ---- State operations ----

void DazzlingButton::showScanning() {
  setEnabled(false);
  setGoingFontColor(true);
  setText("storageClean_scanning");
  addRing();
}

void DazzlingButton::showReadyToCleanWithAction(Action action, const void* target) {
  setEnabled(true);
  setGoingFontColor(false);
  setText("storageClean_clear");
  insertSubviewBelowSubview(readyLight_, textLabel_);
  startReadySpin();
  replaceAction(std::move(action), target);
  configEnableButton();
}

void DazzlingButton::showCleaning() {
  setEnabled(false);
  setGoingFontColor(true);
  setText("storageClean_clearing");
  addRing();
}

void DazzlingButton::showCompletedWithAction(Action action, const void* target) {
  setEnabled(true);
  setGoingFontColor(false);
  setText(kCompleteKey);
  replaceAction(std::move(action), target);
  configEnableButton();
  // Leaves the view tree but stays held by ring_, so addRing() can put it back for the next run.
  ring_->removeFromSuperview();
  stopSpin();
}

void DazzlingButton::showMemScanWithAction(Action action, const void* target) {
  setEnabled(true);
  setGoingFontColor(false);
  setText("storageClean_scann");
  replaceAction(std::move(action), target);
  stopSpin();
}

void DazzlingButton::showMemScanning() {
  setEnabled(false);
  setGoingFontColor(true);
  setText("storageClean_scanning");
  addRing();
  startSpin();
}

void DazzlingButton::showMemReadyToCleanWithAction(Action action, const void* target) {
  setEnabled(true);
  setGoingFontColor(false);
  // Without the storage module the app is a memory booster only, and its words say so.
  setText(MainScreenHooks::shared().showClearModule() ? "storageClean_clean"
                                                      : "storageClean_clean_eula");
  replaceAction(std::move(action), target);
  stopSpin();
}

// Stays enabled with a working action although it looks grey. The other showMem methods set no
// images, so the grey remains until an image set is chosen again, for example by
// configMemEnableButton() or turnYellow().
void DazzlingButton::showMemNoNeedToCleanWithAction(Action action, const void* target) {
  setEnabled(true);
  setGoingFontColor(true);
  setText(MainScreenHooks::shared().showClearModule() ? "storageClean_clean"
                                                      : "storageClean_clean_eula");
  replaceAction(std::move(action), target);
  setImageSet("mem_btngrey.png", "mem_btngrey.png", "");
}

void DazzlingButton::showMemCleaning() {
  setEnabled(false);
  setGoingFontColor(true);
  setText(MainScreenHooks::shared().showClearModule() ? "storageClean_cleaning"
                                                      : "storageClean_cleaning_eula");
  addRing();
  startSpin();
}

void DazzlingButton::showMemCompletedWithAction(Action action, const void* target) {
  setEnabled(true);
  setGoingFontColor(false);
  setText(kCompleteKey);
  replaceAction(std::move(action), target);
  ring_->removeFromSuperview();
  stopSpin();
}

// Adding a target does not replace earlier ones, so without the removal one tap would run the old
// action as well. Removal goes by target: successive calls must pass the same non-null one for the
// new action to take the old one's place.
void DazzlingButton::replaceAction(Action action, const void* target) {
  if (hasLastAction_ && target != nullptr) {
    removeTarget(target, platform::ui::kControlEventTouchUpInside);
  }
  addTarget(target, std::move(action), platform::ui::kControlEventTouchUpInside);
  hasLastAction_ = true;
  target_ = target;
}

// ---- Lights ----

void DazzlingButton::resume() {
  if (spinningType_ == kSpinTypeWorking) {
    startSpin();
  } else if (spinningType_ == kSpinTypeReady) {
    startReadySpin();
  }
}

void DazzlingButton::startReadySpin() {
  if (readySpinning_) return;
  readyLight_->setAlpha(1);
  spinningType_ = kSpinTypeReady;
  readySpinning_ = true;
  // Raised before the spin begins, because spinWithOptions() copies the number. If a stop and a
  // new start come within one turn, the old callback holds 1, finds 2 and ends, leaving one chain
  // on the light.
  ++readyChain_;
  spinWithOptions(platform::ui::kAnimationOptionCurveEaseIn, readyLight_);
}

void DazzlingButton::stopReadySpin() {
  // Hides the light at once; the turn under way is not cancelled and goes on unseen.
  readyLight_->setAlpha(0);
  spinningType_ = kSpinTypeNone;
  readySpinning_ = false;
}

void DazzlingButton::startSpin() {
  if (spinning_) return;
  spinningType_ = kSpinTypeWorking;
  spinning_ = true;
  // Both numbers rise though only one light starts, so late callbacks of either light from an
  // earlier run are out of date.
  ++ringChain_;
  ++glowChain_;
  if (isHighDevice()) {
    ring_->setAlpha(1);
    glow_->setAlpha(0);
    spinWithOptions(platform::ui::kAnimationOptionCurveEaseIn, ring_);
  } else {
    ring_->setAlpha(0);
    glow_->setAlpha(1);
    accelerateSpin();
  }
}

void DazzlingButton::stopSpin() {
  ring_->setAlpha(0);
  glow_->setAlpha(0);
  // Cleared so that a return to the foreground does not restart a spin that was stopped.
  spinningType_ = kSpinTypeNone;
  spinning_ = false;
}

// Any view but the ready light and the glow counts as the ring, so a further light needs a branch
// and a number of its own.
uint64_t& DazzlingButton::chainOf(const ImageView* view) {
  if (view == readyLight_.get()) return readyChain_;
  if (view == glow_.get()) return glowChain_;
  return ringChain_;
}

// Blinks rather than turns: each pass takes 0.2 seconds and flips the alpha between 1 and 0, so a
// full blink takes 0.4. startSpin() sets alpha 1 first, which makes the first pass a fade-out.
void DazzlingButton::accelerateSpin() {
  std::weak_ptr<DazzlingButton> weak = std::static_pointer_cast<DazzlingButton>(shared_from_this());
  const std::shared_ptr<ImageView> glow = glow_;
  const uint64_t chain = glowChain_;
  ViewAnimation::animateWithDuration(
      0.2, 0, platform::ui::kAnimationOptionCurveEaseOut,
      [glow] { glow->setAlpha(glow->alpha() == 0 ? 1 : 0); },
      [weak, chain](bool finished) {
        auto self = weak.lock();
        if (!self || chain != self->glowChain_) return;
        if (!finished) {
          // Without this, startSpin() would return at its guard when resume() calls it;
          // spinningType_ is left alone so that resume() knows what to start.
          self->spinning_ = false;
        } else if (self->spinning_) {
          self->accelerateSpin();
        }
      });
}

// Turns the view a quarter and lets the completion choose the next step: ease-in for the first
// turn, linear while a flag is set, then a single ease-out. The ease-out curve itself marks the
// last turn, after which no other follows.
void DazzlingButton::spinWithOptions(AnimationOptions curve,
                                     const std::shared_ptr<ImageView>& view) {
  std::weak_ptr<DazzlingButton> weak = std::static_pointer_cast<DazzlingButton>(shared_from_this());
  // Four quarter turns make a full one in 1.2 seconds for the ready light and 0.8 for the ring.
  const double duration = view == readyLight_ ? 0.3 : 0.2;
  const uint64_t chain = chainOf(view.get());
  // Goes by quarters because an animation only moves between two transforms: a full turn in one
  // step would end where it began and show no motion.
  ViewAnimation::animateWithDuration(
      duration, 0, curve,
      [view] { view->setTransform(view->transform().rotated(std::numbers::pi / 2)); },
      [weak, view, curve, chain](bool finished) {
        auto self = weak.lock();
        if (!self || chain != self->chainOf(view.get())) return;
        if (!finished) {
          // Cut short (the app left the foreground): resume() restarts what spinningType keeps.
          self->spinning_ = false;
          // Both flags fall, so whichever start method resume() picks gets past its guard.
          self->readySpinning_ = false;
        } else if (self->spinning_ || self->readySpinning_) {
          self->spinWithOptions(platform::ui::kAnimationOptionCurveLinear, view);
        } else if (curve != platform::ui::kAnimationOptionCurveEaseOut) {
          // One slower last turn, so the ring comes to rest instead of stopping dead.
          self->spinWithOptions(platform::ui::kAnimationOptionCurveEaseOut, view);
        }
      });
}

// Compares whole names, so a model missing from the list counts as fast: "iPhone4,1" gives false,
// "iPhone5,1" and an empty name give true.
bool DazzlingButton::isHighDevice(const std::string& deviceModel) {
  for (std::string_view low : kLowModels) {
    if (deviceModel == low) return false;
  }
  return true;
}

bool DazzlingButton::isHighDevice() const {
  return isHighDevice(MainScreenHooks::shared().model());
}

}  // namespace tidora
