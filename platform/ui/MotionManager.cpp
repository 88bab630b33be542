/*
 * Plays a shared list of gravity samples to a handler, one per tick of a repeating main-loop
 * timer. Each start copies the list under its mutex and rewinds; deliverNext() then advances until
 * the copy runs out, which ends the timer but leaves the manager active.
 */
#include "platform/ui/MotionManager.h"

#include <mutex>
#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

namespace platform::ui {
namespace {

constexpr double kDefaultInterval = 0.01;

std::mutex g_scriptMutex;
std::vector<Acceleration> g_script;  // guarded by g_scriptMutex

}  // namespace

MotionManager::MotionManager() : self_(std::make_shared<MotionManager*>(this)) {}

MotionManager::~MotionManager() {
  stopDeviceMotionUpdates();
}

void MotionManager::setSamples(std::vector<Acceleration> gravity) {
  std::lock_guard lock(g_scriptMutex);
  g_script = std::move(gravity);
}

std::vector<Acceleration> MotionManager::samples() {
  std::lock_guard lock(g_scriptMutex);
  return g_script;
}

bool MotionManager::isDeviceMotionAvailable() const {
  return !samples().empty();
}

void MotionManager::setDeviceMotionUpdateInterval(double seconds) {
  interval_ = seconds > 0 ? seconds : kDefaultInterval;
}

void MotionManager::startDeviceMotionUpdates(DeviceMotionHandler handler) {
  // A private copy, so a later setSamples() does not alter a playback under way. An empty script
  // returns before the stop, leaving running updates untouched.
  std::vector<Acceleration> script = samples();
  if (script.empty()) return;
  stopDeviceMotionUpdates();
  script_ = std::move(script);
  next_ = 0;
  handler_ = std::move(handler);
  active_ = true;
  // The timer holds only a weak link to the manager's own pointer, so a tick after the manager's
  // destruction finds nothing to call.
  std::weak_ptr<MotionManager*> self = self_;
  timer_ =
      Timer::create(Clock::now().addingTimeInterval(interval_), interval_, true, [self](Timer&) {
        if (auto manager = self.lock()) (*manager)->deliverNext();
      });
  RunLoop::main().addTimer(timer_);
}

void MotionManager::stopDeviceMotionUpdates() {
  if (timer_) timer_->invalidate();
  timer_.reset();
  active_ = false;
  handler_ = nullptr;
  last_.reset();
}

void MotionManager::deliverNext() {
  if (next_ >= script_.size()) return;
  DeviceMotion motion;
  motion.gravity = script_[next_++];
  motion.timestamp = Clock::current().seconds();
  last_ = motion;
  // The script is over: no more updates until the next start.
  if (next_ >= script_.size() && timer_) timer_->invalidate();
  // A copy: the handler may stop or restart the updates.
  const DeviceMotionHandler handler = handler_;
  if (handler) handler(motion);
}

}  // namespace platform::ui
