/*
 * Runs the animations stored on layers and computes the value an animated property has at a given
 * time. Storing an animation on a layer calls the runner's hook, which records its begin and end
 * and sets timers that tell the delegate about start and stop. Nothing here writes animated values
 * back to the view: valueAt starts from the model value and lets each recorded animation replace
 * it in the order added. Each animation turns elapsed time into a fraction of a run, and the
 * fraction into a value. The runner's records are shared by both sides, since sampling needs the
 * begin time kept there.
 */
#include "platform/ui/LayerAnimation.h"

#include <algorithm>
#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/ApplicationNotifications.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

namespace platform::ui {
namespace {

// The animation layer's duration for an animation that gives none.
constexpr double kDefaultDuration = 0.25;

bool fillsBackwards(FillMode mode) {
  return mode == FillMode::Backwards || mode == FillMode::Both;
}
bool fillsForwards(FillMode mode) {
  return mode == FillMode::Forwards || mode == FillMode::Both;
}

// ---- Parts of composite key paths ----

struct KeyPart {
  std::string whole;  // "transform", "position" or "bounds"
  std::string part;   // what follows the dot: "rotation.z", "x", "size.width"...
};

// Only a path with something after the dot is split: "bounds.size.width" gives "bounds" and
// "size.width", while "bounds" alone gives nullopt. This is what ends the recursion in modelValue
// and valueAt, which call themselves with the whole.
std::optional<KeyPart> splitKeyPath(const std::string& keyPath) {
  for (const char* whole : {"transform", "position", "bounds"}) {
    const std::string prefix = std::string(whole) + ".";
    if (keyPath.size() > prefix.size() && keyPath.compare(0, prefix.size(), prefix) == 0) {
      return KeyPart{whole, keyPath.substr(prefix.size())};
    }
  }
  return std::nullopt;
}

// The type held by `whole` decides which part names are valid; an unknown name, or a whole of
// another type, gives nullopt.
std::optional<AnimationValue> getPart(const AnimationValue& whole, const KeyPart& key) {
  if (const auto* t = std::get_if<AffineTransform>(&whole)) {
    const TransformParts p = TransformParts::decompose(*t);
    if (key.part == "rotation.z") return p.rotation;
    // A uniform "scale" is read from the x axis alone, though setPart writes it to both axes: a
    // transform scaled by 2 and 3 reads as 2.
    if (key.part == "scale" || key.part == "scale.x") return p.scaleX;
    if (key.part == "scale.y") return p.scaleY;
    if (key.part == "translation") return Size{p.translateX, p.translateY};
    if (key.part == "translation.x") return p.translateX;
    if (key.part == "translation.y") return p.translateY;
  } else if (const auto* pt = std::get_if<Point>(&whole)) {
    if (key.part == "x") return pt->x;
    if (key.part == "y") return pt->y;
  } else if (const auto* r = std::get_if<Rect>(&whole)) {
    if (key.part == "origin") return r->origin;
    if (key.part == "size") return r->size;
    if (key.part == "origin.x") return r->origin.x;
    if (key.part == "origin.y") return r->origin.y;
    if (key.part == "size.width") return r->size.width;
    if (key.part == "size.height") return r->size.height;
  }
  return std::nullopt;
}

// Returns a copy of `whole` with one part replaced and the others kept. A transform is taken apart
// and composed again for this, so a new rotation leaves translation and scale as they were. The
// result is nullopt when the part is unknown or `value` has the wrong type, for example a number
// for "translation", which needs a Size.
std::optional<AnimationValue> setPart(const AnimationValue& whole, const KeyPart& key,
                                      const AnimationValue& value) {
  const double* number = std::get_if<double>(&value);
  if (const auto* t = std::get_if<AffineTransform>(&whole)) {
    TransformParts p = TransformParts::decompose(*t);
    if (key.part == "translation") {
      const auto* s = std::get_if<Size>(&value);
      if (!s) return std::nullopt;
      p.translateX = s->width;
      p.translateY = s->height;
      return p.compose();
    }
    if (!number) return std::nullopt;
    if (key.part == "rotation.z") {
      p.rotation = *number;
    } else if (key.part == "scale") {
      p.scaleX = p.scaleY = *number;
    } else if (key.part == "scale.x") {
      p.scaleX = *number;
    } else if (key.part == "scale.y") {
      p.scaleY = *number;
    } else if (key.part == "translation.x") {
      p.translateX = *number;
    } else if (key.part == "translation.y") {
      p.translateY = *number;
    } else {
      return std::nullopt;
    }
    return p.compose();
  }
  if (const auto* pt = std::get_if<Point>(&whole)) {
    if (!number) return std::nullopt;
    if (key.part == "x") return Point{*number, pt->y};
    if (key.part == "y") return Point{pt->x, *number};
    return std::nullopt;
  }
  if (const auto* r = std::get_if<Rect>(&whole)) {
    Rect next = *r;
    if (key.part == "origin" && std::holds_alternative<Point>(value)) {
      next.origin = std::get<Point>(value);
    } else if (key.part == "size" && std::holds_alternative<Size>(value)) {
      next.size = std::get<Size>(value);
    } else if (!number) {
      return std::nullopt;
    } else if (key.part == "origin.x") {
      next.origin.x = *number;
    } else if (key.part == "origin.y") {
      next.origin.y = *number;
    } else if (key.part == "size.width") {
      next.size.width = *number;
    } else if (key.part == "size.height") {
      next.size.height = *number;
    } else {
      return std::nullopt;
    }
    return next;
  }
  return std::nullopt;
}

// ---- The runner: starts and stops the animations that layers store ----

// One animation stored on one layer under one key.
struct Running {
  // The view that owns the layer. `owned` is false for a view that was not held by a shared_ptr
  // when the animation was added: its layer can then be told apart but never reached again.
  std::weak_ptr<View> view;
  bool owned = false;
  // Compared by address only and never dereferenced, as the layer may be gone while the record
  // remains.
  const Layer* layer = nullptr;
  std::string key;
  std::shared_ptr<LayerAnimation> animation;
  double begin = 0;
  // Infinite for an animation that repeats endlessly; such a record has no endTimer.
  double end = 0;
  bool started = false;
  // Set once the outcome is decided, whether by removal or by the natural end, so that the
  // delegate hears of only one stop.
  bool stopped = false;
  bool ending = false;  // the runner itself is taking it off the layer at its natural end
  std::shared_ptr<Timer> startTimer;
  std::shared_ptr<Timer> endTimer;

  // Can only be known for an owned view; for the others it stays false.
  bool layerGone() const { return owned && view.expired(); }
};

// Keeps one record for each animation added through the hook. A record ends either in finish(), at
// its natural end, or in removed(), when it is taken off early; the delegate is told true in the
// first case and false in the second.
class Runner {
 public:
  static Runner& shared() {
    // Never destroyed: it holds animations (and through them views) that must not be torn down
    // during the process's exit.
    static Runner* runner = new Runner;
    return *runner;
  }

  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  // Puts the hook back if someone replaced it (a test of the layer store may).
  void ensureHooked() {
    if (layerAnimationHook() != &Runner::hook) setLayerAnimationHook(&Runner::hook);
  }

  // All three must match. A replacement under the same key is a different animation, so a late
  // call about the old one cannot hit the new record.
  std::shared_ptr<Running> find(const Layer* layer, const std::string& key,
                                const LayerAnimation* animation) const {
    for (const auto& r : running_) {
      if (r->layer == layer && r->key == key && r->animation.get() == animation) return r;
    }
    return nullptr;
  }

 private:
  Runner() {
    setLayerAnimationHook(&Runner::hook);
    background_ = NotificationCenter::defaultCenter().addObserver(
        kApplicationDidEnterBackgroundNotification, nullptr,
        [this](const Notification&) { enterBackground(); });
  }

  static void hook(Layer& layer, const std::string& key,
                   const std::shared_ptr<LayerAnimation>& animation, LayerAnimationChange change) {
    if (change == LayerAnimationChange::Added) {
      shared().added(layer, key, animation);
    } else {
      shared().removed(&layer, key, animation);
    }
  }

  void added(Layer& layer, const std::string& key,
             const std::shared_ptr<LayerAnimation>& animation) {
    // An endless animation on a layer that has gone would otherwise be kept for good; finite
    // ones still come to their end (and tell their delegate) without their layer.
    std::erase_if(running_, [](const auto& r) { return r->layerGone() && !r->endTimer; });
    auto r = std::make_shared<Running>();
    // Empty when no shared_ptr holds the view; the next line relies on that to set `owned`.
    r->view = layer.view()->weak_from_this();
    r->owned = !r->view.expired();
    r->layer = &layer;
    r->key = key;
    r->animation = animation;
    const double now = currentMediaTime();
    const double beginTime = animation->beginTime();
    // A begin time of 0, or one that is not finite, means now. Added at 100 with begin time 0 and
    // an active duration of 0.5, the record runs from 100 to 100.5.
    r->begin = beginTime != 0 && std::isfinite(beginTime) ? beginTime : now;
    r->end = r->begin + animation->activeDuration();
    running_.push_back(r);

    // The record holds its timers, so their callbacks hold it only weakly; a strong reference
    // would form a cycle. After the record is dropped, lock() gives null, which start() and
    // finish() accept.
    std::weak_ptr<Running> weak = r;
    r->startTimer = Timer::create(Date{std::max(r->begin, now)}, 0, false,
                                  [weak](Timer&) { shared().start(weak.lock()); });
    RunLoop::main().addTimer(r->startTimer);
    // An endless animation gets no end timer and leaves only by being removed, by entering the
    // background, or by the sweep above once its layer is gone.
    if (std::isfinite(r->end)) {
      r->endTimer = Timer::create(Date{std::max(r->end, now)}, 0, false,
                                  [weak](Timer&) { shared().finish(weak.lock()); });
      RunLoop::main().addTimer(r->endTimer);
    }
  }

  // `layer` only identifies the record: it may be a layer that is gone.
  void removed(const Layer* layer, const std::string& key,
               const std::shared_ptr<LayerAnimation>& animation) {
    // Null when the record was already dropped, or when the animation was stored while another
    // hook was installed.
    auto r = find(layer, key, animation.get());
    if (!r) return;
    forget(r);
    // In both cases finish() is at work or has been, and it reports the stop itself.
    if (r->ending || r->stopped) return;
    r->stopped = true;
    // Told on the next turn, never from inside the call that removed it.
    RunLoop::main().post([animation] {
      if (auto delegate = animation->delegate()) delegate->animationDidStop(*animation, false);
    });
  }

  // Pass a shared_ptr of your own, not an element of running_: the erase moves the elements, and
  // `r` is still used after it.
  void forget(const std::shared_ptr<Running>& r) {
    std::erase(running_, r);
    if (r->startTimer) r->startTimer->invalidate();
    if (r->endTimer) r->endTimer->invalidate();
  }

  // Called by the start timer and again by finish(); `started` makes the delegate hear it once.
  void start(const std::shared_ptr<Running>& r) {
    if (!r || r->started || r->stopped) return;
    r->started = true;
    if (auto delegate = r->animation->delegate()) delegate->animationDidStart(*r->animation);
  }

  void finish(const std::shared_ptr<Running>& r) {
    if (!r || r->stopped) return;
    // The end timer may fire before the start timer when both are due, as with a begin and end in
    // the past. Starting here keeps the delegate's calls in order.
    start(r);
    if (r->stopped) return;  // the start callback removed it
    r->stopped = true;
    const auto animation = r->animation;
    if (animation->isRemovedOnCompletion()) {
      auto view = r->view.lock();
      // The key may by now hold another animation, which must stay on the layer.
      if (view && view->layer().animationForKey(r->key) == animation) {
        // The removal calls the hook at once and so comes back into removed(); the flags set here
        // keep that call from reporting a stop with false.
        r->ending = true;
        view->layer().removeAnimationForKey(r->key);
      }
      // Needed when the removal above did not happen, for instance because the view is gone, as
      // then no hook call has dropped the record.
      forget(r);
    } else if (r->layerGone()) {
      forget(r);
    }
    // Told last, when the store and the records are up to date, so that the delegate may add a new
    // animation under the same key.
    if (auto delegate = animation->delegate()) delegate->animationDidStop(*animation, true);
  }

  // The phone took every animation off the screen's layers when the app left the foreground;
  // the ones meant to stay after completion stayed.
  void enterBackground() {
    // A copy, because each removal erases from running_ during the loop.
    const auto all = running_;
    for (const auto& r : all) {
      if (!r->animation->isRemovedOnCompletion()) continue;
      auto view = r->view.lock();
      if (view && view->layer().animationForKey(r->key) == r->animation) {
        view->layer().removeAnimationForKey(r->key);
      } else {
        // The layer cannot be reached or no longer holds this animation, so no hook call will come
        // and the record is ended directly.
        removed(r->layer, r->key, r->animation);
      }
    }
  }

  // Holds the animations strongly, so a finite one can still tell its delegate after its layer has
  // gone.
  std::vector<std::shared_ptr<Running>> running_;
  ObserverToken background_;
};

}  // namespace

// ---- LayerAnimation ----

LayerAnimation::LayerAnimation() {
  // Making the first animation creates the runner, so its hook is in place before that animation
  // can be stored on a layer.
  Runner::shared().ensureHooked();
}

// Zero, negative, infinite and NaN durations all become the default, so the result is positive and
// finite and callers may divide by it.
double LayerAnimation::effectiveDuration() const {
  return duration_ > 0 && std::isfinite(duration_) ? duration_ : kDefaultDuration;
}

// The strong and the weak delegate exclude each other: setting either one clears the other, even
// when the new one is null.
void LayerAnimation::setDelegate(std::shared_ptr<LayerAnimationDelegate> delegate) {
  delegate_ = std::move(delegate);
  weakDelegate_.reset();
}

void LayerAnimation::setWeakDelegate(std::weak_ptr<LayerAnimationDelegate> delegate) {
  weakDelegate_ = std::move(delegate);
  delegate_.reset();
}

std::shared_ptr<LayerAnimationDelegate> LayerAnimation::delegate() const {
  return delegate_ ? delegate_ : weakDelegate_.lock();
}

// The length of all runs together, where a run includes the way back. With duration 2, autoreverse
// and repeat count 3, it is 4 * 3 = 12. The repeat duration counts only when the repeat count is
// 0: a repeat duration of 10 then gives 10 / 4 = 2.5 runs, or 10 in total. With neither set there
// is one run.
double LayerAnimation::activeDuration() const {
  const double run = effectiveDuration() * (autoreverses_ ? 2 : 1);
  double count = repeatCount_;
  if (std::isnan(count) || count < 0) count = 0;
  if (count == 0) {
    count = repeatDuration_ > 0 && !std::isnan(repeatDuration_) ? repeatDuration_ / run : 1;
  }
  return run * count;
}

// Turns the time since the begin into a position within one run and the number of runs completed
// before it. Before the begin and from the end on, there is a result only if the fill mode covers
// that side; callers take nullopt to mean that the animation has no effect.
std::optional<AnimationProgress> LayerAnimation::progressAt(double elapsed) const {
  if (std::isnan(elapsed)) return std::nullopt;
  const double run = effectiveDuration() * (autoreverses_ ? 2 : 1);
  const double total = activeDuration();
  double t = elapsed;
  bool atEnd = false;
  if (t < 0) {
    if (!fillsBackwards(fillMode_)) return std::nullopt;
    t = 0;
  } else if (t >= total) {
    if (!fillsForwards(fillMode_)) return std::nullopt;
    t = total;
    atEnd = true;
  }
  // With runs of 2 seconds, 5 seconds give 2.5: two runs are complete and the third is half done.
  const double runs = t / run;
  double iteration = std::floor(runs);
  double within = runs - iteration;
  // The end of a whole number of runs is the end of the last run, not the start of another.
  if (atEnd && within == 0 && iteration > 0) {
    // For two runs of 2 seconds held at their end, 4 / 2 gives iteration 2 and 0 within it; this
    // makes it iteration 1 at 1, so the final value shows instead of the first.
    iteration -= 1;
    within = 1;
  }
  double x = within;
  // Folds the run so that it goes out and back: 0.25 and 0.75 both give 0.5, and the end of the
  // run gives 0. The timing function is applied after the fold, so the way back retraces the same
  // curve.
  if (autoreverses_) x = within <= 0.5 ? within * 2 : 2 - within * 2;
  AnimationProgress progress;
  progress.fraction = timingFunction_ ? timingFunction_->evaluate(x) : x;
  progress.iteration = iteration;
  return progress;
}

// ---- PropertyAnimation ----

PropertyAnimation::PropertyAnimation(std::string keyPath) : keyPath_(normalizeKeyPath(keyPath)) {}

// Stored in normalized form because valueForKeyPath compares the normalized request with it.
void PropertyAnimation::setKeyPath(std::string keyPath) {
  keyPath_ = normalizeKeyPath(keyPath);
}

// The steps build on each other: the fraction gives a value between the run's ends, a cumulative
// animation then carries over the completed runs, and an additive one is put on top of the model
// last. Without a model, an additive animation returns its own value unchanged. A step that cannot
// combine its values makes the whole result nullopt.
std::optional<AnimationValue> PropertyAnimation::sample(
    double elapsed, const std::optional<AnimationValue>& model) const {
  const auto progress = progressAt(elapsed);
  if (!progress) return std::nullopt;
  auto value = valueAtFraction(progress->fraction, model);
  if (!value) return std::nullopt;
  if (cumulative_ && progress->iteration > 0) {
    const auto ends = runEnds(model);
    if (!ends) return std::nullopt;
    value = accumulate(*value, ends->first, ends->second, progress->iteration);
    if (!value) return std::nullopt;
  }
  if (additive_ && model) return addValues(*model, *value);
  return value;
}

std::optional<AnimationValue> PropertyAnimation::valueForKeyPath(
    const std::string& keyPath, double elapsed, const std::optional<AnimationValue>& model) const {
  if (normalizeKeyPath(keyPath) != keyPath_) return std::nullopt;
  return sample(elapsed, model);
}

// ---- BasicAnimation ----

std::optional<std::pair<AnimationValue, AnimationValue>> BasicAnimation::runEnds(
    const std::optional<AnimationValue>& model) const {
  using Ends = std::pair<AnimationValue, AnimationValue>;
  // The order of these checks sets the precedence. With from and to both set, by is ignored; from
  // 10 by 5 runs from 10 to 15, and by 5 to 20 runs from 15 to 20.
  if (from_ && to_) return Ends{*from_, *to_};
  if (from_ && by_) {
    auto end = addValues(*from_, *by_);
    if (!end) return std::nullopt;
    return Ends{*from_, *end};
  }
  if (by_ && to_) {
    auto start = subtractValues(*to_, *by_);
    if (!start) return std::nullopt;
    return Ends{*start, *to_};
  }
  // From here on at most one value is set, so the model has to supply the other end.
  if (!model) return std::nullopt;
  if (from_) return Ends{*from_, *model};
  if (to_) return Ends{*model, *to_};
  if (by_) {
    auto end = addValues(*model, *by_);
    if (!end) return std::nullopt;
    return Ends{*model, *end};
  }
  // With nothing set, the animation holds the model value.
  return Ends{*model, *model};
}

std::optional<AnimationValue> BasicAnimation::valueAtFraction(
    double fraction, const std::optional<AnimationValue>& model) const {
  const auto ends = runEnds(model);
  if (!ends) return std::nullopt;
  return interpolate(ends->first, ends->second, fraction);
}

// ---- KeyframeAnimation ----

std::vector<double> KeyframeAnimation::effectiveKeyTimes() const {
  // Returns one time per value, in ascending order. Paced mode ignores the given times and spaces
  // the values by distance: values 0, 10 and 40 lie 10 and 30 apart, so their times are 0, 0.25
  // and 1.
  const size_t n = values_.size();
  std::vector<double> times;
  if (n == 0) return times;
  if (mode_ == CalculationMode::Paced && n > 1) {
    times.push_back(0);
    double total = 0;
    for (size_t i = 1; i < n; ++i) {
      total += distanceBetween(values_[i - 1], values_[i]);
      times.push_back(total);
    }
    if (total > 0) {
      for (double& t : times) t /= total;
      return times;
    }
    // All values are equal, so there is no distance to divide by; they are spread evenly below.
    times.clear();
  }
  const bool discrete = mode_ == CalculationMode::Discrete;
  // Given times are used all together or not at all: a wrong count, a time outside 0 to 1 or a
  // wrong order drops them all. Discrete frames may have one extra time for the end of the last
  // frame, which is cut off on return.
  const bool fits =
      mode_ != CalculationMode::Paced &&
      (keyTimes_.size() == n || (discrete && keyTimes_.size() == n + 1)) &&
      std::all_of(keyTimes_.begin(), keyTimes_.end(), [](double t) { return t >= 0 && t <= 1; }) &&
      std::is_sorted(keyTimes_.begin(), keyTimes_.end());
  if (fits) return std::vector<double>(keyTimes_.begin(), keyTimes_.begin() + n);
  // Evenly: a jump every 1/n for discrete frames, a value every 1/(n-1) otherwise.
  const double steps = discrete ? static_cast<double>(n) : static_cast<double>(n - 1);
  // Four values get 0, 0.25, 0.5 and 0.75 when discrete, and 0, 1/3, 2/3 and 1 otherwise. A single
  // value has no steps and gets 0.
  for (size_t i = 0; i < n; ++i) times.push_back(steps > 0 ? i / steps : 0);
  return times;
}

std::optional<AnimationValue> KeyframeAnimation::valueAtFraction(
    double fraction, const std::optional<AnimationValue>& /*model*/) const {
  const size_t n = values_.size();
  if (n == 0) return std::nullopt;
  if (n == 1) return values_.front();
  const std::vector<double> times = effectiveKeyTimes();
  if (mode_ == CalculationMode::Discrete) {
    // Finds the last frame whose time has come; the first frame also shows before its own time.
    size_t i = 0;
    while (i + 1 < n && times[i + 1] <= fraction) ++i;
    return values_[i];
  }
  // Given times need not start at 0 or end at 1, so the first and last values hold outside them.
  if (fraction <= times.front()) return values_.front();
  if (fraction >= times.back()) return values_.back();
  // Stops at n - 2 at the latest, so that i + 1 is still a valid index below.
  size_t i = 0;
  while (i + 2 < n && times[i + 1] <= fraction) ++i;
  const double span = times[i + 1] - times[i];
  double local = span > 0 ? (fraction - times[i]) / span : 1;
  // Each function shapes the step from value i to the next; steps beyond the end of the list stay
  // linear.
  if (i < timingFunctions_.size()) local = timingFunctions_[i].evaluate(local);
  return interpolate(values_[i], values_[i + 1], local);
}

std::optional<std::pair<AnimationValue, AnimationValue>> KeyframeAnimation::runEnds(
    const std::optional<AnimationValue>& /*model*/) const {
  if (values_.empty()) return std::nullopt;
  return std::pair<AnimationValue, AnimationValue>{values_.front(), values_.back()};
}

// ---- AnimationGroup ----

void AnimationGroup::setAnimations(std::vector<std::shared_ptr<LayerAnimation>> animations) {
  // The other methods dereference the children without a check, so nulls are dropped here.
  std::erase(animations, nullptr);
  animations_ = std::move(animations);
}

// Each path appears once, in order of first use, so that valueAt does not apply the group twice
// for the same path.
std::vector<std::string> AnimationGroup::keyPaths() const {
  std::vector<std::string> paths;
  for (const auto& child : animations_) {
    for (auto& path : child->keyPaths()) {
      if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
    }
  }
  return paths;
}

std::optional<AnimationValue> AnimationGroup::valueForKeyPath(
    const std::string& keyPath, double elapsed, const std::optional<AnimationValue>& model) const {
  const auto progress = progressAt(elapsed);
  if (!progress) return std::nullopt;
  // The children's clock is the group's progress scaled to its duration, so the group's repeats,
  // reversal and timing carry over to them. Child begin times count from the group's start: in a
  // linear group of 2 seconds, 0.5 seconds give local time 0.5, and a child beginning at 0.3 is
  // 0.2 in.
  const double local = progress->fraction * effectiveDuration();
  std::optional<AnimationValue> value;
  for (const auto& child : animations_) {
    // The last child that has a value wins; one outside its active time and fill gives none and
    // leaves the earlier value.
    if (auto v = child->valueForKeyPath(keyPath, local - child->beginTime(), model)) value = v;
  }
  return value;
}

// ---- Transition ----

void Transition::setStartProgress(double progress) {
  startProgress_ = std::isnan(progress) ? 0 : std::clamp(progress, 0.0, 1.0);
}

void Transition::setEndProgress(double progress) {
  // NaN falls back to the full range, so it becomes 1 here but 0 for the start.
  endProgress_ = std::isnan(progress) ? 1 : std::clamp(progress, 0.0, 1.0);
}

std::optional<double> Transition::transitionProgress(double elapsed) const {
  const auto progress = progressAt(elapsed);
  if (!progress) return std::nullopt;
  // With a start of 0.2 and an end of 0.7, half way gives 0.45.
  return startProgress_ + (endProgress_ - startProgress_) * progress->fraction;
}

// ---- Reading a layer ----

double currentMediaTime() {
  return Clock::current().seconds();
}

// Gives the z rotation a single spelling, so that paths can be compared as plain strings.
std::string normalizeKeyPath(const std::string& keyPath) {
  if (keyPath == "transform.rotation") return "transform.rotation.z";
  return keyPath;
}

// Reads the value set on the view or layer, with no animation applied. A part is read by fetching
// its whole first. Unknown names give nullopt unless the layer has properties of its own.
std::optional<AnimationValue> modelValue(const Layer& layer, const std::string& keyPath) {
  const std::string path = normalizeKeyPath(keyPath);
  if (auto key = splitKeyPath(path)) {
    auto whole = modelValue(layer, key->whole);
    return whole ? getPart(*whole, *key) : std::nullopt;
  }
  const View& view = *layer.view();
  if (path == "position") return view.center();
  if (path == "bounds") return view.bounds();
  if (path == "opacity") return view.alpha();
  if (path == "transform") return view.transform();
  if (path == "backgroundColor") return view.backgroundColor();
  if (path == "cornerRadius") return layer.cornerRadius();
  if (path == "borderWidth") return layer.borderWidth();
  if (path == "borderColor") return layer.borderColor();
  if (path == "shadowOpacity") return layer.shadowOpacity();
  if (path == "shadowRadius") return layer.shadowRadius();
  if (path == "shadowOffset") return layer.shadowOffset();
  if (path == "shadowColor") return layer.shadowColor();
  // Asked only after the names above, so a layer subclass cannot replace those.
  if (const auto* own = dynamic_cast<const AnimatableLayerProperties*>(&layer)) {
    return own->modelValueForKeyPath(path);
  }
  return std::nullopt;
}

namespace {

// The layer's animations that the runner knows, in the order they were added, with their begins.
std::vector<std::pair<std::shared_ptr<LayerAnimation>, double>> runningOn(const Layer& layer) {
  std::vector<std::pair<std::shared_ptr<LayerAnimation>, double>> list;
  for (const auto& key : layer.animationKeys()) {
    auto animation = layer.animationForKey(key);
    if (!animation) continue;
    // An animation without a record has no known begin time and is left out of sampling.
    if (auto r = Runner::shared().find(&layer, key, animation.get())) {
      list.emplace_back(animation, r->begin);
    }
  }
  return list;
}

}  // namespace

// Computes the value shown at `time`, on the same clock as currentMediaTime. A later animation
// overrides an earlier one, and an animation with no value at that time leaves the result alone.
std::optional<AnimationValue> valueAt(const Layer& layer, const std::string& keyPath, double time) {
  const std::string path = normalizeKeyPath(keyPath);
  const auto animations = runningOn(layer);
  const auto model = modelValue(layer, path);
  if (auto key = splitKeyPath(path)) {
    std::optional<AnimationValue> value = model;
    // Animations on the part itself take precedence over those on its whole, whichever was added
    // last. Only when none of them has a value is the part read from the animated whole, so
    // animating "bounds" also shows in "bounds.size.width".
    bool direct = false;
    for (const auto& [animation, begin] : animations) {
      if (auto v = animation->valueForKeyPath(path, time - begin, model)) {
        value = v;
        direct = true;
      }
    }
    if (direct) return value;
    auto whole = valueAt(layer, key->whole, time);
    return whole ? getPart(*whole, *key) : std::nullopt;
  }
  std::optional<AnimationValue> value = model;
  for (const auto& [animation, begin] : animations) {
    for (const auto& animated : animation->keyPaths()) {
      if (animated == path) {
        if (auto v = animation->valueForKeyPath(path, time - begin, model)) value = v;
        continue;
      }
      const auto key = splitKeyPath(animated);
      // Asked for a whole, this also takes in animations of its parts: one on
      // "transform.rotation.z" replaces only the rotation in the transform reached so far. Without
      // a value to put the part into, there is nothing to do.
      if (!key || key->whole != path || !value) continue;
      if (auto v =
              animation->valueForKeyPath(animated, time - begin, modelValue(layer, animated))) {
        // A part that does not fit leaves the value as it was.
        if (auto whole = setPart(*value, *key, *v)) value = whole;
      }
    }
  }
  return value;
}

std::optional<double> animationBeginTime(const Layer& layer, const std::string& key) {
  auto animation = layer.animationForKey(key);
  if (!animation) return std::nullopt;
  auto r = Runner::shared().find(&layer, key, animation.get());
  if (!r) return std::nullopt;
  return r->begin;
}

bool isAnimationRunning(const Layer& layer, const std::string& key) {
  auto animation = layer.animationForKey(key);
  if (!animation) return false;
  auto r = Runner::shared().find(&layer, key, animation.get());
  // True from the moment it is added, even if its begin is still ahead. An animation left on the
  // layer after its end keeps its record but is stopped, so this is false.
  return r && !r->stopped;
}

}  // namespace platform::ui
