// Animations attached to a layer by key (Layer::addAnimation): a basic animation between two
// values, a key-frame animation through a list of values, a group that runs several together and
// a transition between two looks of a layer. They never change the model: a view keeps the value
// its setters gave it, and an animation only changes what is shown (the presentation value),
// which the renderer and the tests read with valueAt().
//
// Time: an animation added with a beginTime of 0 begins when it is added; any other beginTime is
// an absolute time on currentMediaTime() (the installed platform::Clock), as the screens wrote
// "now + delay". Once begun, an animation runs for duration * repeatCount (twice that when it
// autoreverses), or forever with a repeatCount of HUGE_VALF.
//
// Life cycle, driven by the main run loop: the delegate hears animationDidStart when the animation
// begins, and animationDidStop(finished = true) when a finite animation has run its course, after
// which the layer drops it unless removedOnCompletion is off. Removing it earlier (by key, with
// removeAllAnimations, by adding another under the same key) stops it with finished = false on
// the next turn of the run loop. When the application enters the background, every animation
// that would be removed on completion is removed at once (finished = false), as the phone did;
// the ones that stay after completion stay.
//
// An added animation should be treated as frozen: the layer keeps the object itself rather than a
// copy, so changing it while it runs changes what it shows. One object may run on several layers.
//
// Main thread only.
#pragma once

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/AnimationValue.h"
#include "platform/ui/MediaTimingFunction.h"

namespace platform::ui {

class Layer;
class LayerAnimation;

// What an animation shows outside its active time: nothing (Removed), its last value after the
// end (Forwards), its first value before the begin (Backwards), or both.
enum class FillMode { Removed, Forwards, Backwards, Both };

// Told when an animation begins and ends; both are optional (empty defaults).
class LayerAnimationDelegate {
 public:
  virtual ~LayerAnimationDelegate() = default;
  virtual void animationDidStart(LayerAnimation& animation) {}
  virtual void animationDidStop(LayerAnimation& animation, bool finished) {}
};

// Where an animation stands at a moment of its active time.
struct AnimationProgress {
  double fraction = 0;   // share of one run's change shown: after reversal and the timing function
  double iteration = 0;  // whole runs completed before this one (for cumulative animations)
};

class LayerAnimation {
 public:
  virtual ~LayerAnimation() = default;
  LayerAnimation(const LayerAnimation&) = delete;
  LayerAnimation& operator=(const LayerAnimation&) = delete;

  // Seconds of one run. 0 (the default) means 0.25 s, the animation layer's default; negative and
  // non-finite values count as 0.
  double duration() const { return duration_; }
  void setDuration(double seconds) { duration_ = seconds; }
  double effectiveDuration() const;

  // 0: begin when added; else the absolute time on currentMediaTime() at which to begin (a
  // non-finite time also means when added).
  double beginTime() const { return beginTime_; }
  void setBeginTime(double time) { beginTime_ = time; }

  // How many runs: 0 (the default) means one; fractions stop part-way; HUGE_VALF (or any
  // infinity) runs forever. Negative and NaN count as 0.
  double repeatCount() const { return repeatCount_; }
  void setRepeatCount(double count) { repeatCount_ = count; }
  // Seconds to keep repeating for, used when repeatCount is 0; 0 (the default) means unused.
  double repeatDuration() const { return repeatDuration_; }
  void setRepeatDuration(double seconds) { repeatDuration_ = seconds; }
  // Each run plays forwards, then backwards.
  bool autoreverses() const { return autoreverses_; }
  void setAutoreverses(bool autoreverses) { autoreverses_ = autoreverses; }

  FillMode fillMode() const { return fillMode_; }
  void setFillMode(FillMode mode) { fillMode_ = mode; }
  // True by default: the layer drops the animation once it has run its course.
  bool isRemovedOnCompletion() const { return removedOnCompletion_; }
  void setRemovedOnCompletion(bool removed) { removedOnCompletion_ = removed; }

  // Pacing of each run; none (the default) is linear.
  const std::optional<MediaTimingFunction>& timingFunction() const { return timingFunction_; }
  void setTimingFunction(std::optional<MediaTimingFunction> function) {
    timingFunction_ = std::move(function);
  }

  // The delegate, retained by the animation as the original's animation layer did. A view that
  // is the delegate of an endless animation on its own layer would keep itself alive through it:
  // such a view uses setWeakDelegate instead. Setting one clears the other.
  void setDelegate(std::shared_ptr<LayerAnimationDelegate> delegate);
  void setWeakDelegate(std::weak_ptr<LayerAnimationDelegate> delegate);
  // The delegate, or null (also when a weak delegate has gone).
  std::shared_ptr<LayerAnimationDelegate> delegate() const;

  // Seconds from the begin to the end of the last run; infinity for an endless animation.
  double activeDuration() const;
  // True when the animation runs forever.
  bool isEndless() const { return std::isinf(activeDuration()); }

  // Where the animation stands `elapsed` seconds after its begin (negative: before it). nullopt
  // when it shows nothing then: before the begin or after the end without the matching fill mode,
  // and for a NaN time.
  std::optional<AnimationProgress> progressAt(double elapsed) const;

  // The key paths this animation changes (normalized: "transform.rotation" is
  // "transform.rotation.z"), in a fixed order.
  virtual std::vector<std::string> keyPaths() const { return {}; }
  // The value it shows for `keyPath` `elapsed` seconds after its begin, given the layer's model
  // value for that key path (nullopt when the layer has none); nullopt when it shows nothing.
  virtual std::optional<AnimationValue> valueForKeyPath(
      const std::string& keyPath, double elapsed,
      const std::optional<AnimationValue>& model) const {
    return std::nullopt;
  }

 protected:
  LayerAnimation();

 private:
  double duration_ = 0;
  double beginTime_ = 0;
  double repeatCount_ = 0;
  double repeatDuration_ = 0;
  bool autoreverses_ = false;
  FillMode fillMode_ = FillMode::Removed;
  bool removedOnCompletion_ = true;
  std::optional<MediaTimingFunction> timingFunction_;
  std::shared_ptr<LayerAnimationDelegate> delegate_;
  std::weak_ptr<LayerAnimationDelegate> weakDelegate_;
};

// An animation of one key path of the layer: "position", "bounds", "opacity", "transform",
// "backgroundColor", sub-paths such as "transform.rotation.z", "transform.scale",
// "position.x", the layer's own "cornerRadius", "borderWidth", "shadowOpacity"..., or any other
// name a custom layer draws from (such as a progress value).
class PropertyAnimation : public LayerAnimation {
 public:
  const std::string& keyPath() const { return keyPath_; }
  void setKeyPath(std::string keyPath);

  // The value is added to the model value instead of replacing it.
  bool isAdditive() const { return additive_; }
  void setAdditive(bool additive) { additive_ = additive; }
  // Each repetition continues from where the last one ended instead of starting over.
  bool isCumulative() const { return cumulative_; }
  void setCumulative(bool cumulative) { cumulative_ = cumulative; }

  // The value shown `elapsed` seconds after the begin, given the layer's model value (used by
  // animations that leave out a from or to value, and by additive ones). nullopt when it shows
  // nothing then, or when its values cannot be combined (different kinds, a needed model value
  // missing).
  std::optional<AnimationValue> sample(
      double elapsed, const std::optional<AnimationValue>& model = std::nullopt) const;

  std::vector<std::string> keyPaths() const override { return {keyPath_}; }
  std::optional<AnimationValue> valueForKeyPath(
      const std::string& keyPath, double elapsed,
      const std::optional<AnimationValue>& model) const override;

 protected:
  explicit PropertyAnimation(std::string keyPath);

  // The value at `fraction` of one run (after the timing function).
  virtual std::optional<AnimationValue> valueAtFraction(
      double fraction, const std::optional<AnimationValue>& model) const = 0;
  // The values at the start and the end of one run, for cumulative animations.
  virtual std::optional<std::pair<AnimationValue, AnimationValue>> runEnds(
      const std::optional<AnimationValue>& model) const = 0;

 private:
  std::string keyPath_;
  bool additive_ = false;
  bool cumulative_ = false;
};

// From one value to another. Which values are used follows the original: from + to; from and
// from + by; to - by and to; from and the model value; the model value and to; the model value
// and model + by. Numbers can be given as doubles (setToValue(M_PI)).
class BasicAnimation : public PropertyAnimation {
 public:
  explicit BasicAnimation(std::string keyPath = "") : PropertyAnimation(std::move(keyPath)) {}
  static std::shared_ptr<BasicAnimation> animationWithKeyPath(std::string keyPath) {
    return std::make_shared<BasicAnimation>(std::move(keyPath));
  }

  const std::optional<AnimationValue>& fromValue() const { return from_; }
  void setFromValue(std::optional<AnimationValue> value) { from_ = std::move(value); }
  void setFromValue(double value) { from_ = AnimationValue{value}; }
  const std::optional<AnimationValue>& toValue() const { return to_; }
  void setToValue(std::optional<AnimationValue> value) { to_ = std::move(value); }
  void setToValue(double value) { to_ = AnimationValue{value}; }
  const std::optional<AnimationValue>& byValue() const { return by_; }
  void setByValue(std::optional<AnimationValue> value) { by_ = std::move(value); }
  void setByValue(double value) { by_ = AnimationValue{value}; }

 protected:
  std::optional<AnimationValue> valueAtFraction(
      double fraction, const std::optional<AnimationValue>& model) const override;
  std::optional<std::pair<AnimationValue, AnimationValue>> runEnds(
      const std::optional<AnimationValue>& model) const override;

 private:
  std::optional<AnimationValue> from_;
  std::optional<AnimationValue> to_;
  std::optional<AnimationValue> by_;
};

// How a key-frame animation moves between its values: straight lines between key times, a jump
// at each key time, or straight lines at an even speed over the whole path (key times ignored).
enum class CalculationMode { Linear, Discrete, Paced };

// Through a list of values. Key times (0..1, not decreasing, one per value, the first 0 and the
// last 1) say when each value is reached; without them, or when they do not fit those rules, the
// values are spread evenly. timingFunctions, one per gap between values, pace each gap; the
// animation's own timing function paces the whole.
class KeyframeAnimation : public PropertyAnimation {
 public:
  explicit KeyframeAnimation(std::string keyPath = "") : PropertyAnimation(std::move(keyPath)) {}
  static std::shared_ptr<KeyframeAnimation> animationWithKeyPath(std::string keyPath) {
    return std::make_shared<KeyframeAnimation>(std::move(keyPath));
  }

  const std::vector<AnimationValue>& values() const { return values_; }
  void setValues(std::vector<AnimationValue> values) { values_ = std::move(values); }
  const std::vector<double>& keyTimes() const { return keyTimes_; }
  void setKeyTimes(std::vector<double> keyTimes) { keyTimes_ = std::move(keyTimes); }
  const std::vector<MediaTimingFunction>& timingFunctions() const { return timingFunctions_; }
  void setTimingFunctions(std::vector<MediaTimingFunction> functions) {
    timingFunctions_ = std::move(functions);
  }
  CalculationMode calculationMode() const { return mode_; }
  void setCalculationMode(CalculationMode mode) { mode_ = mode; }

 protected:
  std::optional<AnimationValue> valueAtFraction(
      double fraction, const std::optional<AnimationValue>& model) const override;
  std::optional<std::pair<AnimationValue, AnimationValue>> runEnds(
      const std::optional<AnimationValue>& model) const override;

 private:
  // The key times in use: the given ones when they fit the values, else evenly spread (or, when
  // paced, spread by the distance between values).
  std::vector<double> effectiveKeyTimes() const;

  std::vector<AnimationValue> values_;
  std::vector<double> keyTimes_;
  std::vector<MediaTimingFunction> timingFunctions_;
  CalculationMode mode_ = CalculationMode::Linear;
};

// Several animations on one clock: each child's time runs from the group's begin (plus the
// child's own beginTime, taken as an offset), children are cut off at the end of the group's
// run, and the group's repeat, reversal and timing function apply to all of them. The children's
// delegates are not told anything; the group's delegate is. Later children win over earlier ones
// on the same key path.
class AnimationGroup : public LayerAnimation {
 public:
  AnimationGroup() = default;
  static std::shared_ptr<AnimationGroup> animation() { return std::make_shared<AnimationGroup>(); }

  const std::vector<std::shared_ptr<LayerAnimation>>& animations() const { return animations_; }
  // Null entries are dropped.
  void setAnimations(std::vector<std::shared_ptr<LayerAnimation>> animations);

  std::vector<std::string> keyPaths() const override;
  std::optional<AnimationValue> valueForKeyPath(
      const std::string& keyPath, double elapsed,
      const std::optional<AnimationValue>& model) const override;

 private:
  std::vector<std::shared_ptr<LayerAnimation>> animations_;
};

// Names of transition types and directions, as the animation layer spelled them.
inline constexpr char kTransitionFade[] = "fade";
inline constexpr char kTransitionMoveIn[] = "moveIn";
inline constexpr char kTransitionPush[] = "push";
inline constexpr char kTransitionReveal[] = "reveal";
inline constexpr char kTransitionFromRight[] = "fromRight";
inline constexpr char kTransitionFromLeft[] = "fromLeft";
inline constexpr char kTransitionFromTop[] = "fromTop";
inline constexpr char kTransitionFromBottom[] = "fromBottom";

// A change of the whole layer's look (the old look pushed out by the new one, faded, ...). It
// animates no key path; the renderer reads transitionProgress to draw the in-between look.
class Transition : public LayerAnimation {
 public:
  Transition() : type_(kTransitionFade) {}
  static std::shared_ptr<Transition> animation() { return std::make_shared<Transition>(); }

  const std::string& type() const { return type_; }
  void setType(std::string type) { type_ = std::move(type); }
  // Empty when the type has no direction.
  const std::string& subtype() const { return subtype_; }
  void setSubtype(std::string subtype) { subtype_ = std::move(subtype); }
  // The part of the transition shown, from startProgress to endProgress (0 and 1 by default;
  // each clamped to 0..1).
  double startProgress() const { return startProgress_; }
  void setStartProgress(double progress);
  double endProgress() const { return endProgress_; }
  void setEndProgress(double progress);

  // How far the transition is (0: the old look, 1: the new) `elapsed` seconds after its begin;
  // nullopt when it shows nothing then.
  std::optional<double> transitionProgress(double elapsed) const;

 private:
  std::string type_;
  std::string subtype_;
  double startProgress_ = 0;
  double endProgress_ = 1;
};

// Implemented by a layer subclass with properties of its own that animations drive (a progress
// value, say), so that animations leaving out a from or to value, and valueAt() when nothing
// animates, can read the model value. The layer class inherits from both Layer and this.
class AnimatableLayerProperties {
 public:
  virtual ~AnimatableLayerProperties() = default;
  // The layer's own value for `keyPath`, or nullopt for a key path it does not have.
  virtual std::optional<AnimationValue> modelValueForKeyPath(const std::string& keyPath) const = 0;
};

// The current time on the scale of beginTime: the installed platform::Clock's seconds.
double currentMediaTime();

// "transform.rotation" -> "transform.rotation.z"; every other key path unchanged.
std::string normalizeKeyPath(const std::string& keyPath);

// The layer's own (model) value for `keyPath`: the view's center for "position", bounds,
// alpha for "opacity", transform, background colour, the layer's corner radius, border and shadow
// values, and the parts of these ("position.x", "bounds.size", "transform.rotation.z",
// "transform.scale.x", "transform.translation.x"...), then what a layer implementing
// AnimatableLayerProperties answers. nullopt for any other key path.
std::optional<AnimationValue> modelValue(const Layer& layer, const std::string& keyPath);

// What the layer shows for `keyPath` at `time` (on currentMediaTime()): the model value with the
// layer's animations that are active then applied in the order they were added (a later one
// wins). An animation of a part ("transform.rotation.z") changes that part of the whole
// ("transform"); asking for a part that no animation drives directly gives that part of the
// whole. nullopt when the key path has no model value and no animation gives one.
std::optional<AnimationValue> valueAt(const Layer& layer, const std::string& keyPath, double time);

// When the animation stored under `key` began or will begin (on currentMediaTime()); nullopt when
// there is none.
std::optional<double> animationBeginTime(const Layer& layer, const std::string& key);

// True while the animation stored under `key` has neither run its course nor been stopped
// (waiting for its begin time counts as running).
bool isAnimationRunning(const Layer& layer, const std::string& key);

// The value held by `value` when it is a T; nullopt otherwise (handy with valueAt).
template <typename T>
std::optional<T> valueAs(const std::optional<AnimationValue>& value) {
  if (!value) return std::nullopt;
  if (const T* held = std::get_if<T>(&*value)) return *held;
  return std::nullopt;
}

}  // namespace platform::ui
