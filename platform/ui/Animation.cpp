/*
 * Turns view property changes made inside an animation block into layer animations. Blocks form a
 * stack in one process-wide engine; a hook on property changes records the value before each
 * change against the innermost open block. Committing pops that block, compares the recorded
 * values with the layer's present ones and adds an animation for each change that needs one. The
 * animations of a block share one delegate, which counts them down and then reports the end. The
 * presentation functions at the bottom read what a view shows at a given time, falling back to its
 * set values.
 */
#include "platform/ui/Animation.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/LayerAnimation.h"
#include "platform/ui/View.h"

namespace platform::ui {
namespace {

// The phone's duration for a named block that sets none.
constexpr double kDefaultBlockDuration = 0.2;

double nonNegative(double seconds) {
  // NaN fails the comparison and infinity fails isfinite, so both become 0, as do negative values.
  return seconds > 0 && std::isfinite(seconds) ? seconds : 0;
}

MediaTimingFunction timingFor(AnimationCurve curve) {
  switch (curve) {
    case AnimationCurve::EaseIn:
      return MediaTimingFunction::easeIn();
    case AnimationCurve::EaseOut:
      return MediaTimingFunction::easeOut();
    case AnimationCurve::Linear:
      return MediaTimingFunction::linear();
    case AnimationCurve::EaseInOut:
      // Leaves the switch for the final return, which also serves a value outside the enumeration.
      break;
  }
  return MediaTimingFunction::easeInEaseOut();
}

// The settings of one open block.
struct Block {
  std::string name;
  // Handed back to the callbacks as it came; the block neither reads nor frees it.
  void* context = nullptr;
  double duration = kDefaultBlockDuration;
  double delay = 0;
  AnimationCurve curve = AnimationCurve::EaseInOut;
  // Zero means no repeat count was asked for.
  double repeatCount = 0;
  bool autoreverses = false;
  bool beginFromCurrentState = false;
  bool allowUserInteraction = false;
  std::shared_ptr<AnimationDelegate> delegate;
  std::function<void(const std::string&, void*)> willStart;
  std::function<void(const std::string&, bool, void*)> didStop;
  std::function<void(bool)> completion;
};

// The animations one committed block started, as the delegate of each of them: it hears them
// begin and stop and ends the block when the last one has stopped.
class BlockRun final : public LayerAnimationDelegate {
 public:
  explicit BlockRun(Block block) : block_(std::move(block)) {}
  // The animations hold this object as their shared delegate, and a copy would split the count.
  BlockRun(const BlockRun&) = delete;
  BlockRun& operator=(const BlockRun&) = delete;

  bool allowsUserInteraction() const { return block_.allowUserInteraction; }
  // Two counters are kept because pending_ falls back to 0 as animations stop, while expected_
  // still tells whether there were any.
  void expectOneMore() {
    ++pending_;
    ++expected_;
  }
  int pending() const { return pending_; }

  void animationDidStart(LayerAnimation&) override { willStart(); }

  void animationDidStop(LayerAnimation&, bool finished) override {
    // One animation cut short marks the whole block unfinished: stops of true, false and true end
    // it with false.
    allFinished_ = allFinished_ && finished;
    if (--pending_ == 0) end(allFinished_);
  }

  // Tells the delegate, the callbacks and the completion once, then lets go of them so that
  // whatever they hold is released with the block.
  void end(bool finished) {
    // Guards against a second report.
    if (ended_) return;
    ended_ = true;
    if (expected_ == 0) willStart();  // a block with nothing to animate starts and stops at once
    // The callbacks run from a local copy, so their captures die when this function returns even
    // if an animation still holds this object. Resetting block_ matters because a moved-from value
    // is unspecified.
    Block block = std::move(block_);
    block_ = Block{};
    if (block.delegate) block.delegate->animationDidStop(block.name, finished, block.context);
    if (block.didStop) block.didStop(block.name, finished, block.context);
    if (block.completion) block.completion(finished);
  }

 private:
  void willStart() {
    if (started_) return;
    // Set before the callbacks, so a further start, even one made from inside them, is not
    // reported again.
    started_ = true;
    if (block_.delegate) block_.delegate->animationWillStart(block_.name, block_.context);
    if (block_.willStart) block_.willStart(block_.name, block_.context);
  }

  Block block_;
  int pending_ = 0;
  int expected_ = 0;
  bool allFinished_ = true;
  bool started_ = false;
  bool ended_ = false;
};

// A property changed while a block was open, waiting for that block's commit.
struct Change {
  View* view = nullptr;  // identity; reached through `weak` when the view is shared
  std::weak_ptr<View> weak;
  // Tells a shared view that has since died from one that never had a shared owner, as `weak` is
  // expired in both cases.
  bool owned = false;
  std::string key;  // the layer key path
  std::optional<AnimationValue> before;
  // What the layer showed at that moment, which differs from `before` while an earlier animation
  // is running.
  std::optional<AnimationValue> shownBefore;
  bool direct = false;  // changed by its own setter, not only as part of a frame
  size_t block = 0;     // index of the innermost open block that changed it
};

class Engine {
 public:
  static Engine& shared() {
    // Never destroyed: pending completions may hold views that must not be torn down at exit.
    static Engine* engine = new Engine;
    return *engine;
  }

  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  void ensureHooked() {
    // Installs the hook again if something has replaced it since the engine was made.
    if (propertyChangeHook() != &Engine::hook) setPropertyChangeHook(&Engine::hook);
  }

  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }

  void open(Block block) {
    ensureHooked();
    blocks_.push_back(std::move(block));
  }

  // Points into the vector, so it is valid only until the next open or commit.
  Block* top() { return blocks_.empty() ? nullptr : &blocks_.back(); }

  bool commit() {
    if (blocks_.empty()) return false;
    // Changes are tagged with a block's position in the stack. With blocks 0 and 1 open, this
    // commit takes the changes tagged 1 and leaves those tagged 0 for the outer commit.
    const size_t index = blocks_.size() - 1;
    Block block = std::move(blocks_.back());
    // Popped before the animations are made, so anything run from there sees the outer block as
    // the innermost.
    blocks_.pop_back();
    std::vector<Change> mine;
    for (auto it = changes_.begin(); it != changes_.end();) {
      if (it->block == index) {
        mine.push_back(std::move(*it));
        it = changes_.erase(it);
      } else {
        ++it;
      }
    }
    start(std::move(block), mine);
    return true;
  }

 private:
  Engine() { setPropertyChangeHook(&Engine::hook); }

  // The hook is a plain function pointer, so it finds the engine through shared().
  static void hook(View& view, ViewProperty property) { shared().record(view, property); }

  // Must run before the setter stores its new value, because note reads the old one from the
  // layer.
  void record(View& view, ViewProperty property) {
    // The check for an open block also protects note, where subtracting 1 from an empty size would
    // wrap round.
    if (blocks_.empty() || !enabled_) return;
    switch (property) {
      case ViewProperty::Frame:
        // A frame covers both position and size, and either may be unchanged. Passing false lets
        // start drop the idle half: moving a 10 x 10 view sideways animates its position but not
        // its bounds.
        note(view, "position", false);
        note(view, "bounds", false);
        return;
      case ViewProperty::Center:
        note(view, "position", true);
        return;
      case ViewProperty::Bounds:
        note(view, "bounds", true);
        return;
      case ViewProperty::Transform:
        note(view, "transform", true);
        return;
      case ViewProperty::Alpha:
        note(view, "opacity", true);
        return;
      case ViewProperty::BackgroundColor:
        note(view, "backgroundColor", true);
        return;
    }
  }

  void note(View& view, const char* key, bool direct) {
    const size_t innermost = blocks_.size() - 1;
    // A repeated change keeps the first starting value and moves to the innermost block. If alpha
    // goes from 1 to 0.5 in the outer block and then to 0 in an inner one, the inner block
    // animates from 1 to 0 and the outer has nothing left for it.
    for (auto& change : changes_) {
      if (change.view == &view && change.key == key) {
        change.block = innermost;
        // Once a property has been set directly it stays so, even if a frame change follows.
        change.direct = change.direct || direct;
        return;
      }
    }
    Change change;
    change.view = &view;
    change.weak = view.weak_from_this();
    // A view without a shared owner yields an expired pointer here; it is then reached by address
    // and must outlive the commit.
    change.owned = !change.weak.expired();
    change.key = key;
    change.before = modelValue(view.layer(), key);
    change.shownBefore = valueAt(view.layer(), key, currentMediaTime());
    change.direct = direct;
    change.block = innermost;
    changes_.push_back(std::move(change));
  }

  void start(Block block, const std::vector<Change>& changes) {
    // The settings are copied out first because the block is moved into the BlockRun below.
    const double duration = nonNegative(block.duration);
    const double delay = nonNegative(block.delay);
    const bool fromCurrent = block.beginFromCurrentState;
    const AnimationCurve curve = block.curve;
    const double repeatCount = block.repeatCount;
    const bool autoreverses = block.autoreverses;
    auto run = std::make_shared<BlockRun>(std::move(block));
    // Read once so that the block's animations begin at the same instant.
    const double now = currentMediaTime();
    for (const auto& change : changes) {
      std::shared_ptr<View> held;
      View* view = change.view;
      if (change.owned) {
        held = change.weak.lock();
        // The view died while the block was open, so there is nothing to animate and it isn't
        // counted.
        if (!held) continue;
        view = held.get();
      }
      Layer& layer = view->layer();
      // The end value is read at commit, so it reflects the last change made in the block.
      const auto to = modelValue(layer, change.key);
      if (!to || !change.before) continue;
      // A property set directly is animated even when its value ends where it began.
      if (!change.direct && *to == *change.before) continue;
      if (duration <= 0) {
        // The layer already has its new value; removing an older animation under the same key lets
        // that value show at once.
        layer.removeAnimationForKey(change.key);
        continue;
      }
      auto animation = BasicAnimation::animationWithKeyPath(change.key);
      // Starting from the shown value avoids a jump when an earlier animation is still under way.
      animation->setFromValue(fromCurrent && change.shownBefore ? change.shownBefore
                                                                : change.before);
      animation->setToValue(to);
      animation->setDuration(duration);
      animation->setBeginTime(now + delay);
      // During the delay the view shows where it starts from, not where it will end.
      if (delay > 0) animation->setFillMode(FillMode::Backwards);
      animation->setTimingFunction(timingFor(curve));
      animation->setRepeatCount(repeatCount);
      animation->setAutoreverses(autoreverses);
      animation->setDelegate(run);
      // Counted before the animation is added, so a stop can't arrive while the count is still
      // short.
      run->expectOneMore();
      layer.addAnimation(animation, change.key);
    }
    // Posted to the run loop, so the callbacks of a block with nothing to animate come after the
    // commit has returned. The lambda's copy of the pointer keeps the run alive until then.
    if (run->pending() == 0) RunLoop::main().post([run] { run->end(true); });
  }

  bool enabled_ = true;
  std::vector<Block> blocks_;
  std::vector<Change> changes_;
};

// Opens a block, runs the closure and commits. The closure must close any block it opens itself,
// because the commit takes whichever block is on top.
void closureBlock(double duration, double delay, AnimationOptions options,
                  const std::function<void()>& animations, std::function<void(bool)> completion) {
  Engine& engine = Engine::shared();
  Block block;
  block.duration = duration;
  block.delay = delay;
  // The curve sits in bits 16 and 17 of the options: 2 << 16 gives the enumerator with value 2.
  block.curve = static_cast<AnimationCurve>((options >> 16) & 3u);
  // Read before this block is opened, while the top is still the surrounding one. A block of 1
  // second inside one of 0.3 runs for 0.3 unless the override option is set; its delay is its own.
  if (const Block* outer = engine.top()) {
    if (!(options & kAnimationOptionOverrideInheritedDuration)) block.duration = outer->duration;
    if (!(options & kAnimationOptionOverrideInheritedCurve)) block.curve = outer->curve;
  }
  block.beginFromCurrentState = (options & kAnimationOptionBeginFromCurrentState) != 0;
  block.allowUserInteraction = (options & kAnimationOptionAllowUserInteraction) != 0;
  // HUGE_VALF is floating-point infinity, so the repetition has no end of its own.
  if (options & kAnimationOptionRepeat) block.repeatCount = HUGE_VALF;
  block.autoreverses = (options & kAnimationOptionAutoreverse) != 0;
  block.completion = std::move(completion);
  engine.open(std::move(block));
  if (animations) animations();
  engine.commit();
}

}  // namespace

void ViewAnimation::animateWithDuration(double duration, const std::function<void()>& animations,
                                        std::function<void(bool)> completion) {
  closureBlock(duration, 0, 0, animations, std::move(completion));
}

void ViewAnimation::animateWithDuration(double duration, double delay, AnimationOptions options,
                                        const std::function<void()>& animations,
                                        std::function<void(bool)> completion) {
  closureBlock(duration, delay, options, animations, std::move(completion));
}

// Named blocks take their settings from the setters below, which act on the innermost open block.
// Nothing is inherited from a surrounding block.
void ViewAnimation::beginAnimations(std::string name, void* context) {
  Block block;
  block.name = std::move(name);
  block.context = context;
  Engine::shared().open(std::move(block));
}

// False when no block is open, in which case nothing happens.
bool ViewAnimation::commitAnimations() {
  return Engine::shared().commit();
}

// Like the other block setters, does nothing when no block is open. A negative or non-finite
// duration is stored as 0, which makes the changes immediate.
void ViewAnimation::setAnimationDuration(double seconds) {
  if (Block* block = Engine::shared().top()) block->duration = nonNegative(seconds);
}

void ViewAnimation::setAnimationDelay(double seconds) {
  if (Block* block = Engine::shared().top()) block->delay = nonNegative(seconds);
}

void ViewAnimation::setAnimationCurve(AnimationCurve curve) {
  if (Block* block = Engine::shared().top()) block->curve = curve;
}

void ViewAnimation::setAnimationRepeatCount(double count) {
  if (Block* block = Engine::shared().top()) block->repeatCount = count;
}

void ViewAnimation::setAnimationRepeatAutoreverses(bool autoreverses) {
  if (Block* block = Engine::shared().top()) block->autoreverses = autoreverses;
}

void ViewAnimation::setAnimationBeginsFromCurrentState(bool fromCurrentState) {
  if (Block* block = Engine::shared().top()) block->beginFromCurrentState = fromCurrentState;
}

void ViewAnimation::setAnimationDelegate(std::shared_ptr<AnimationDelegate> delegate) {
  // The block shares ownership of the delegate and lets go once the end has been reported.
  if (Block* block = Engine::shared().top()) block->delegate = std::move(delegate);
}

void ViewAnimation::setAnimationWillStartSelector(
    std::function<void(const std::string&, void*)> willStart) {
  if (Block* block = Engine::shared().top()) block->willStart = std::move(willStart);
}

void ViewAnimation::setAnimationDidStopSelector(
    std::function<void(const std::string&, bool, void*)> didStop) {
  if (Block* block = Engine::shared().top()) block->didStop = std::move(didStop);
}

// Takes effect when a property changes, not at commit: changes already recorded in an open block
// still animate.
void ViewAnimation::setAnimationsEnabled(bool enabled) {
  Engine::shared().setEnabled(enabled);
}

bool ViewAnimation::areAnimationsEnabled() {
  return Engine::shared().isEnabled();
}

void ViewAnimation::performWithoutAnimation(const std::function<void()>& actions) {
  Engine& engine = Engine::shared();
  // The earlier setting is restored afterwards, so nested calls don't turn animations back on too
  // soon.
  const bool was = engine.isEnabled();
  engine.setEnabled(false);
  if (actions) actions();
  engine.setEnabled(was);
}

bool ViewAnimation::blocksUserInteraction(const View& view) {
  const Layer& layer = view.layer();
  for (const auto& key : layer.animationKeys()) {
    auto animation = layer.animationForKey(key);
    if (!animation) continue;
    // Animations whose delegate isn't a BlockRun were not started by a block and are ignored here.
    auto run = std::dynamic_pointer_cast<BlockRun>(animation->delegate());
    // One running animation from a block that doesn't allow interaction is enough. Just this
    // view's layer is examined, not those of its superviews.
    if (run && !run->allowsUserInteraction() && isAnimationRunning(layer, key)) return true;
  }
  return false;
}

// ---- Presentation ----

namespace {

Point presentationCenterAt(const View& view, double time) {
  // Falls back to the view's own centre when the layer gives no position of the right type.
  return valueAs<Point>(valueAt(view.layer(), "position", time)).value_or(view.center());
}

Rect presentationBoundsAt(const View& view, double time) {
  return valueAs<Rect>(valueAt(view.layer(), "bounds", time)).value_or(view.bounds());
}

AffineTransform presentationTransformAt(const View& view, double time) {
  return valueAs<AffineTransform>(valueAt(view.layer(), "transform", time))
      .value_or(view.transform());
}

}  // namespace

Point presentationCenter(const View& view) {
  return presentationCenterAt(view, currentMediaTime());
}

Rect presentationBounds(const View& view) {
  return presentationBoundsAt(view, currentMediaTime());
}

AffineTransform presentationTransform(const View& view) {
  return presentationTransformAt(view, currentMediaTime());
}

Rect presentationFrame(const View& view) {
  // Takes the time once, so centre, bounds and transform describe the same moment.
  return presentationFrame(view, currentMediaTime());
}

Rect presentationFrame(const View& view, double time) {
  const Point center = presentationCenterAt(view, time);
  const Rect bounds = presentationBoundsAt(view, time);
  const AffineTransform transform = presentationTransformAt(view, time);
  // Places the bounds' size around the origin so that the transform acts about the view's centre.
  // Bounds of 100 x 50 centred at (60, 40) become (-50, -25, 100, 50), and the final offset gives
  // a frame at (10, 15). Doubled in scale, the frame is 200 x 100 at (-40, -10).
  const Rect local =
      Rect::make(-bounds.width() / 2, -bounds.height() / 2, bounds.width(), bounds.height());
  const Rect box = transform.isIdentity() ? local : transform.apply(local);
  return box.offsetBy(center.x, center.y);
}

double presentationAlpha(const View& view) {
  return presentationAlpha(view, currentMediaTime());
}

double presentationAlpha(const View& view, double time) {
  const double alpha =
      valueAs<double>(valueAt(view.layer(), "opacity", time)).value_or(view.alpha());
  // Keeps the result in the range of an opacity: an interpolated 1.2 is returned as 1.
  return std::clamp(alpha, 0.0, 1.0);
}

Color presentationBackgroundColor(const View& view) {
  return valueAs<Color>(valueAt(view.layer(), "backgroundColor", currentMediaTime()))
      .value_or(view.backgroundColor());
}

}  // namespace platform::ui
