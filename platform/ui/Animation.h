// View animations: the screens change view properties inside an animation block, and the change
// is shown gradually while the model takes its new value at once.
//
// A block is either a closure (ViewAnimation::animateWithDuration) or a pair of
// beginAnimations / commitAnimations calls with setAnimation... calls in between. The setters run
// inside a block as they always do, so frame, center, bounds, transform, alpha and background
// colour hold their end values as soon as the block is done. For each view property changed in
// the block, the block adds a BasicAnimation to the view's layer under the property's layer key
// ("position" for the center, "bounds", "transform", "opacity", "backgroundColor"; a frame change
// animates "position" and "bounds", leaving out the one that did not change). It runs from the
// value before the change (from the value on screen with BeginFromCurrentState) to the new one,
// begins after the block's delay, lasts its duration and follows its curve.
//
// Completion: once every animation of the block has stopped, the completion closure runs (and, for
// a named block, the delegate's animationDidStop and the did-stop callback), on the main run loop
// with finished = true when all of them ran their course. finished is false when one was cut
// short: replaced by another block's animation of the same property, removed from the layer
// (removeAnimationForKey, removeAllAnimations), or taken off because the application entered the
// background (ApplicationNotifications.h: all of them stop at once). A block that animates
// nothing (no property changed, a zero duration, or animations disabled) completes on the next
// turn of the run loop with finished = true, whatever its delay, as the phone did.
//
// Setting a property outside any block while it is animating does not stop the animation: the
// screen keeps showing the animation to its end and then the model value, as the phone did. A
// zero-duration block does stop the animations of the properties it changes (finished = false),
// so that the new value shows at once.
//
// Nesting: a block opened inside another animates the properties it changes itself; a property
// changed in both belongs to the innermost block that changed it and animates from the value it
// had before the outermost change. A closure block inherits the duration and curve of the block
// around it unless it passes kAnimationOptionOverrideInheritedDuration / ...Curve; a nested
// beginAnimations starts from the defaults (0.2 s, ease in and out).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {

class View;

enum class AnimationCurve { EaseInOut = 0, EaseIn = 1, EaseOut = 2, Linear = 3 };

// Bit flags for the closure form, with the phone toolkit's values.
using AnimationOptions = uint32_t;
inline constexpr AnimationOptions kAnimationOptionLayoutSubviews = 1u << 0;
// Recorded: views animated without it take no touches while the animation lasts
// (ViewAnimation::blocksUserInteraction).
inline constexpr AnimationOptions kAnimationOptionAllowUserInteraction = 1u << 1;
inline constexpr AnimationOptions kAnimationOptionBeginFromCurrentState = 1u << 2;
// Repeat forever.
inline constexpr AnimationOptions kAnimationOptionRepeat = 1u << 3;
inline constexpr AnimationOptions kAnimationOptionAutoreverse = 1u << 4;
inline constexpr AnimationOptions kAnimationOptionOverrideInheritedDuration = 1u << 5;
inline constexpr AnimationOptions kAnimationOptionOverrideInheritedCurve = 1u << 6;
inline constexpr AnimationOptions kAnimationOptionCurveEaseInOut = 0u << 16;
inline constexpr AnimationOptions kAnimationOptionCurveEaseIn = 1u << 16;
inline constexpr AnimationOptions kAnimationOptionCurveEaseOut = 2u << 16;
inline constexpr AnimationOptions kAnimationOptionCurveLinear = 3u << 16;

// The delegate of a named block (setAnimationDelegate); both calls are optional.
class AnimationDelegate {
 public:
  virtual ~AnimationDelegate() = default;
  // When the block's first animation begins (after its delay).
  virtual void animationWillStart(const std::string& name, void* context) {}
  // When the block's last animation has stopped.
  virtual void animationDidStop(const std::string& name, bool finished, void* context) {}
};

class ViewAnimation {
 public:
  ViewAnimation() = delete;

  // Runs `animations` at once as a block of `duration` seconds with the ease-in-out curve, and
  // `completion` (may be empty) once it has stopped. Negative or non-finite durations and delays
  // count as 0.
  static void animateWithDuration(double duration, const std::function<void()>& animations,
                                  std::function<void(bool finished)> completion = {});
  // The same after `delay` seconds, with options (curve, repeat, autoreverse, begin from the
  // current state, allow user interaction, override inherited duration / curve).
  static void animateWithDuration(double duration, double delay, AnimationOptions options,
                                  const std::function<void()>& animations,
                                  std::function<void(bool finished)> completion = {});

  // Opens a named block; `context` is handed back to the stop callbacks untouched. Defaults:
  // 0.2 s, no delay, ease in and out, one run, from the model value.
  static void beginAnimations(std::string name = {}, void* context = nullptr);
  // Closes the innermost open block and starts its animations. false (and nothing happens) when
  // no block is open.
  static bool commitAnimations();

  // Settings of the innermost open block (closure blocks included); outside any block they do
  // nothing. Negative or non-finite times count as 0.
  static void setAnimationDuration(double seconds);
  static void setAnimationDelay(double seconds);
  static void setAnimationCurve(AnimationCurve curve);
  // 0 means one run; fractions stop part-way; HUGE_VALF repeats forever.
  static void setAnimationRepeatCount(double count);
  static void setAnimationRepeatAutoreverses(bool autoreverses);
  static void setAnimationBeginsFromCurrentState(bool fromCurrentState);
  // Retained until the block has stopped and told it, as the phone did.
  static void setAnimationDelegate(std::shared_ptr<AnimationDelegate> delegate);
  // Callbacks in place of the original's selectors; either may be empty.
  static void setAnimationWillStartSelector(
      std::function<void(const std::string& name, void* context)> willStart);
  static void setAnimationDidStopSelector(
      std::function<void(const std::string& name, bool finished, void* context)> didStop);

  // Turns block animation on or off for the whole process (on at start). While off, blocks
  // still run their closures and completions, but changes apply without animation.
  static void setAnimationsEnabled(bool enabled);
  static bool areAnimationsEnabled();
  // Runs `actions` with animations off, then restores the previous setting.
  static void performWithoutAnimation(const std::function<void()>& actions);

  // True while a block animation without kAnimationOptionAllowUserInteraction runs on the view's
  // layer (its delay included): the phone let no touches reach a view while it animated that way.
  // (Named blocks never allow interaction.)
  static bool blocksUserInteraction(const View& view);
};

// What the screen shows of a view's animatable properties at the current Clock time: the model
// value with the layer's running animations applied (see LayerAnimation.h valueAt). The frame is
// derived from the presented center, bounds and transform, as View::frame derives it.
Point presentationCenter(const View& view);
Rect presentationBounds(const View& view);
Rect presentationFrame(const View& view);
AffineTransform presentationTransform(const View& view);
double presentationAlpha(const View& view);
Color presentationBackgroundColor(const View& view);
// The frame and alpha shown at `time` (on currentMediaTime()) as the animations the layer holds
// now give them: where a view stood as they began, or stands as the last of them ends.
Rect presentationFrame(const View& view, double time);
double presentationAlpha(const View& view, double time);

}  // namespace platform::ui
