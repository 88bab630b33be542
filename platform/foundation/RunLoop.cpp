#include "platform/foundation/RunLoop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/Thread.h"

namespace platform {
namespace {

using RealSeconds = std::chrono::duration<double>;
using Steady = std::chrono::steady_clock;

// The longest single real wait. The loop looks at the clock again at least this often, so a
// clock moved or swapped by another thread is noticed without a wake-up.
constexpr double kMaxRealWait = 0.25;
// How long the loop, with nothing to run while background work is in flight, watches for that
// work's result before it sleeps. On a virtual machine whose idle processors halt, waking a
// thread that sleeps costs some 40 us (a loopback request's answer took 45 us on average from
// the network thread to the main loop); a result that comes within the spin costs about 5.
constexpr double kSpinBeforeWait = 0.0005;
// How often a sleeper checks a virtual clock that a test may move without the loop.
constexpr double kSleeperCheck = 0.01;
// How often runUntil off the main thread checks its condition.
constexpr double kOffMainPoll = 0.001;
// Items run at one virtual instant before the loop counts as busy (see runUntil).
constexpr int kBusyLimit = 10000;

VirtualClock* asVirtual(Clock& clock) {
  return clock.isVirtual() ? dynamic_cast<VirtualClock*>(&clock) : nullptr;
}

double nonNegative(double seconds) {
  return seconds > 0 ? seconds : 0;
}

}  // namespace

bool isMainThread() {
  static thread_local const bool kMain = gettid() == getpid();
  return kMain;
}

void runOnMain(std::function<void()> fn, bool wait) {
  if (!fn) return;
  if (!wait) {
    RunLoop::main().post(std::move(fn));
    return;
  }
  if (isMainThread()) {
    fn();
    return;
  }
  struct Completion {
    std::mutex mutex;
    std::condition_variable cv;
    bool ran = false;
  };
  auto completion = std::make_shared<Completion>();
  RunLoop::main().post([fn = std::move(fn), completion]() mutable {
    // Signals after fn and its captures are gone, even if fn throws, so the waiter never hangs.
    struct Signal {
      Completion& c;
      ~Signal() {
        std::lock_guard lock(c.mutex);
        c.ran = true;
        c.cv.notify_all();
      }
    } signal{*completion};
    auto local = std::move(fn);
    local();
  });
  std::unique_lock lock(completion->mutex);
  completion->cv.wait(lock, [&] { return completion->ran; });
}

void runInBackground(std::function<void()> fn) {
  if (!fn) return;
  RunLoop& loop = RunLoop::main();
  loop.beginActivity();
  // Shared so that fn survives a failed thread start and can run here instead.
  auto task = std::make_shared<std::function<void()>>(std::move(fn));
  try {
    std::thread([task] {
      RunLoop::heldActivityOnThisThread() = 1;
      {
        auto local = std::move(*task);
        local();
      }
      RunLoop::heldActivityOnThisThread() = 0;
      RunLoop::main().endActivity();
    }).detach();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "runInBackground: no new thread (%s); running on the caller\n", e.what());
    loop.endActivity();
    (*task)();
  }
}

void performAfterDelay(const void* owner, double delaySeconds, std::function<void()> fn) {
  RunLoop::main().postAfter(owner, delaySeconds, std::move(fn));
}

size_t cancelPerformRequests(const void* owner) {
  return RunLoop::main().cancel(owner);
}

BackgroundActivity::BackgroundActivity(Limit limit) : limit_(limit) {
  RunLoop::main().beginActivity(limit_ == Limit::Own);
}

BackgroundActivity::~BackgroundActivity() {
  RunLoop::main().endActivity(limit_ == Limit::Own);
}

RunLoop& RunLoop::main() {
  // Never destroyed: detached threads may still post while the process exits.
  static RunLoop* const loop = new RunLoop();
  return *loop;
}

int& RunLoop::heldActivityOnThisThread() {
  static thread_local int held = 0;
  return held;
}

void RunLoop::enqueue(double due, Item item) {
  {
    std::lock_guard lock(mutex_);
    items_.emplace(Key{due, nextSeq_++}, std::move(item));
    notifyLoopLocked();
  }
}

void RunLoop::post(std::function<void()> fn) {
  if (!fn) return;
  enqueue(Clock::current().seconds(), Item{std::move(fn), nullptr, nullptr});
}

void RunLoop::postAfter(const void* owner, double delaySeconds, std::function<void()> fn) {
  if (!fn) return;
  enqueue(Clock::current().seconds() + nonNegative(delaySeconds),
          Item{std::move(fn), owner, nullptr});
}

size_t RunLoop::cancel(const void* owner) {
  if (!owner) return 0;
  // Destroyed after the lock is released: a capture's destructor may call back into the loop.
  std::vector<std::function<void()>> dropped;
  std::lock_guard lock(mutex_);
  for (auto it = items_.begin(); it != items_.end();) {
    if (!it->second.timer && it->second.owner == owner) {
      dropped.push_back(std::move(it->second.fn));
      it = items_.erase(it);
    } else {
      ++it;
    }
  }
  return dropped.size();
}

void RunLoop::addTimer(const std::shared_ptr<Timer>& timer) {
  if (!timer) return;
  {
    std::lock_guard lock(mutex_);
    if (!timer->valid_ || timer->added_) return;
    timer->added_ = true;
    scheduleTimerLocked(timer);
    notifyLoopLocked();
  }
}

void RunLoop::scheduleTimerLocked(const std::shared_ptr<Timer>& timer) {
  double due = timer->fireDate_.secondsSince1970;
  // A NaN would break the queue's ordering; such a timer is simply never due.
  if (std::isnan(due)) due = Date::distantFuture().secondsSince1970;
  const Key key{due, nextSeq_++};
  items_.emplace(key, Item{{}, nullptr, timer});
  timer->scheduled_ = true;
  timer->queuedDue_ = key.due;
  timer->queuedSeq_ = key.seq;
}

std::shared_ptr<Timer> RunLoop::unscheduleTimerLocked(Timer& timer) {
  if (!timer.scheduled_) return nullptr;
  timer.scheduled_ = false;
  auto it = items_.find(Key{timer.queuedDue_, timer.queuedSeq_});
  if (it == items_.end()) return nullptr;
  std::shared_ptr<Timer> ref = std::move(it->second.timer);
  items_.erase(it);
  return ref;
}

void RunLoop::finishFiringLocked(Timer& timer, std::function<void(Timer&)>& released) {
  timer.firing_ = false;
  if (timer.valid_ && !timer.repeats_) timer.valid_ = false;
  if (!timer.valid_) {
    timer.added_ = false;
    // The caller holds a reference, so dropping the loop's one here cannot destroy the timer.
    unscheduleTimerLocked(timer);
    released = std::move(timer.fn_);
    return;
  }
  // Still scheduled: fire() ran it by hand, or the callback moved its fire date.
  if (!timer.added_ || timer.scheduled_) return;
  const double now = Clock::current().seconds();
  double next = timer.fireDate_.secondsSince1970 + timer.interval_;
  // Fell behind: one firing for all the missed ticks, then a fresh cadence from now.
  if (next <= now) next = now + timer.interval_;
  timer.fireDate_ = Date{next};
  scheduleTimerLocked(timer.shared_from_this());
}

void RunLoop::fireTimer(const std::shared_ptr<Timer>& timer) {
  struct Finish {
    RunLoop& loop;
    Timer& timer;
    ~Finish() {
      Timer::Callback released;  // destroyed after the lock is released
      std::lock_guard lock(loop.mutex_);
      loop.finishFiringLocked(timer, released);
    }
  } finish{*this, *timer};
  // fn_ is not touched by other threads while firing_ is set (invalidate leaves it alone).
  timer->fn_(*timer);
}

void RunLoop::beginActivity(bool selfLimited) {
  std::lock_guard lock(mutex_);
  ++activity_;
  if (selfLimited) ++selfLimitedActivity_;
}

void RunLoop::endActivity(bool selfLimited) {
  std::lock_guard lock(mutex_);
  --activity_;
  if (selfLimited) --selfLimitedActivity_;
  notifyLoopLocked();
}

void RunLoop::notifyLoop() {
  changes_.fetch_add(1, std::memory_order_release);
  wake_.notify_all();
}

void RunLoop::spinForChange(std::unique_lock<std::mutex>& lock, double realSeconds) {
  const uint64_t seen = changes_.load(std::memory_order_acquire);
  const auto end = Steady::now() + std::chrono::duration_cast<Steady::duration>(
                                       RealSeconds(nonNegative(realSeconds)));
  lock.unlock();
  while (changes_.load(std::memory_order_acquire) == seen && Steady::now() < end) {
    for (int i = 0; i < 32; ++i) cpuRelax();
  }
  lock.lock();
}

void RunLoop::notifyLoopLocked() {
  changes_.fetch_add(1, std::memory_order_release);
  wake_.notify_all();
  if (wakeFd_ >= 0) {
    const uint64_t one = 1;
    // A full counter already wakes the loop, so a failed write changes nothing.
    [[maybe_unused]] ssize_t written = write(wakeFd_, &one, sizeof one);
  }
}

void RunLoop::wakeSleepersLocked(double now) {
  bool any = false;
  for (Sleeper* sleeper : sleepers_) {
    if (sleeper->woken) continue;
    const bool progressed = sleeper->progressSeen && *sleeper->progressSeen != itemsRun_;
    if (sleeper->wakeTime > now && !progressed) continue;
    // The thread's work holds the clock again from this moment, before the thread gets to run:
    // otherwise the loop could jump on before the woken thread has done anything.
    sleeper->woken = true;
    activity_ += sleeper->heldActivity;
    any = true;
  }
  if (any) sleepersCv_.notify_all();
}

void RunLoop::clockMoved() {
  std::lock_guard lock(mutex_);
  wakeSleepersLocked(Clock::current().seconds());
  notifyLoopLocked();
}

void RunLoop::jumpLocked(VirtualClock& clock, double time) {
  if (time > clock.seconds()) clock.set(time);
  wakeSleepersLocked(clock.seconds());
}

void RunLoop::sleepUntil(double wakeTime, double realSlice, std::optional<uint64_t> progressSeen) {
  std::unique_lock lock(mutex_);
  Clock& clock = Clock::current();
  int& held = heldActivityOnThisThread();
  Sleeper me{wakeTime, held, progressSeen};
  sleepers_.push_back(&me);
  activity_ -= held;
  held = 0;
  wakeSleepersLocked(clock.seconds());  // an item may have run since progressSeen
  notifyLoopLocked();                   // the loop may be waiting for this thread's work
  const auto sliceEnd = Steady::now() + std::chrono::duration_cast<Steady::duration>(
                                            RealSeconds(realSlice > 0 ? realSlice : 0));
  while (!me.woken && clock.seconds() < wakeTime) {
    double step = kSleeperCheck;
    if (realSlice > 0) {
      const double left = RealSeconds(sliceEnd - Steady::now()).count();
      if (left <= 0) break;
      step = std::min(step, left);
    }
    if (!clock.isVirtual()) step = std::min(step, wakeTime - clock.seconds());
    sleepersCv_.wait_for(lock, RealSeconds(nonNegative(step)));
  }
  sleepers_.erase(std::find(sleepers_.begin(), sleepers_.end(), &me));
  if (!me.woken) activity_ += me.heldActivity;  // a woken sleeper got it back from the loop
  held = me.heldActivity;
}

bool RunLoop::waitOffMain(const std::function<bool()>& done, double timeoutSeconds) {
  const double deadline = Clock::current().seconds() + nonNegative(timeoutSeconds);
  for (;;) {
    uint64_t progressSeen;
    {
      std::lock_guard lock(mutex_);
      progressSeen = itemsRun_;
    }
    if (done()) return true;
    if (Clock::current().seconds() >= deadline) return done();
    sleepUntil(deadline, kOffMainPoll, progressSeen);
  }
}

bool RunLoop::runUntil(const std::function<bool()>& done, double timeoutSeconds) {
  if (!isMainThread()) return waitOffMain(done, timeoutSeconds);
  const double deadline = Clock::current().seconds() + nonNegative(timeoutSeconds);
  // Set once the deadline has passed: items queued before it still run, later ones wait, so a
  // callback that keeps posting cannot hold the caller past its deadline.
  std::optional<uint64_t> cutoff;
  double graceLeft;
  double selfLimitedLeft;
  {
    std::lock_guard lock(mutex_);
    graceLeft = backgroundGrace_;
    selfLimitedLeft = selfLimitedGrace_;
  }
  // Under a virtual clock, work that keeps posting work for the same instant (polling by
  // reposting) would stop time for good. After kBusyLimit items in one instant the clock moves
  // on to the next due time, as if that work had taken so long.
  double instant = std::nan("");
  int runInInstant = 0;
  auto busySince = Steady::now();  // when the current instant reached kBusyLimit
  bool spun = false;               // since the last item ran
  for (;;) {
    if (done()) return true;
    if (!pollSources_.empty()) {
      pollSources(0);
      if (done()) return true;
    }
    Clock& clock = Clock::current();
    VirtualClock* const virtualClock = asVirtual(clock);
    std::unique_lock lock(mutex_);
    const double now = clock.seconds();
    wakeSleepersLocked(now);
    if (now >= deadline && !cutoff) cutoff = nextSeq_;
    if (now != instant) {
      instant = now;
      runInInstant = 0;
    }
    const double until = nextWakeLocked(now, deadline);
    bool busy = false;
    if (virtualClock && !cutoff && runInInstant >= kBusyLimit && std::isfinite(until)) {
      if (runInInstant == kBusyLimit) busySince = Steady::now();
      // Polling for background work is what the busy work may be doing: let it, within grace.
      const double stalled = RealSeconds(Steady::now() - busySince).count();
      busy = activity_ == 0 || stalled >= graceLeft;
      if (busy && activity_ > 0) graceLeft -= stalled;
    }
    auto next = items_.begin();
    if (!busy && next != items_.end() && next->first.due <= now &&
        (!cutoff || next->first.seq < *cutoff)) {
      ++runInInstant;
      Item item = std::move(next->second);
      items_.erase(next);
      if (item.timer) {
        Timer& timer = *item.timer;
        timer.scheduled_ = false;
        // A timer whose callback is running (fire() by hand with a nested loop inside) is not
        // fired again inside itself; it is rescheduled when that callback returns.
        if (timer.firing_ || !timer.valid_) continue;
        timer.firing_ = true;
      }
      lock.unlock();
      if (item.timer) {
        fireTimer(item.timer);
      } else {
        item.fn();
      }
      // What the work held (a view, a page) goes before the lock is taken again: letting it go
      // may itself take the lock.
      item = Item{};
      lock.lock();
      spun = false;
      ++itemsRun_;
      wakeSleepersLocked(clock.seconds());
      continue;
    }
    if (cutoff) break;

    // What is still held once the short grace is spent: work that its own limit ends.
    const double heldLeft =
        selfLimitedActivity_ > 0 ? std::max(graceLeft, selfLimitedLeft) : graceLeft;
    if (virtualClock && std::isfinite(until) && (busy || activity_ == 0 || heldLeft <= 0)) {
      jumpLocked(*virtualClock, until);
      continue;
    }
    double wait = std::clamp(until - now, 0.0, kMaxRealWait);
    if (clock.isVirtual()) wait = virtualClock ? std::min(heldLeft, kMaxRealWait) : kOffMainPoll;
    const auto start = Steady::now();
    if (pollSources_.empty() && !spun && activity_ > 0 && wait > 0) {
      // Once per idle spell: the result may be a few microseconds away. Whatever the spin
      // saw or not, the next turn looks at the loop's state afresh before it sleeps.
      spun = true;
      spinForChange(lock, std::min(wait, kSpinBeforeWait));
    } else if (pollSources_.empty()) {
      wake_.wait_for(lock, RealSeconds(nonNegative(wait)));
    } else {
      lock.unlock();
      pollSources(nonNegative(wait));
      lock.lock();
    }
    if (virtualClock && activity_ > 0) {
      const double waited = RealSeconds(Steady::now() - start).count();
      graceLeft -= waited;
      if (selfLimitedActivity_ > 0) selfLimitedLeft -= waited;
    }
  }
  return done();
}

double RunLoop::nextWakeLocked(double now, double deadline) const {
  double until = deadline;
  auto next = items_.upper_bound(Key{now, UINT64_MAX});
  if (next != items_.end()) until = std::min(until, next->first.due);
  for (const Sleeper* sleeper : sleepers_) {
    if (!sleeper->woken) until = std::min(until, sleeper->wakeTime);
  }
  return until;
}

void RunLoop::runFor(double seconds) {
  runUntil([] { return false; }, seconds);
}

size_t RunLoop::pendingCount() const {
  std::lock_guard lock(mutex_);
  return items_.size();
}

int RunLoop::backgroundWorkInFlight() const {
  std::lock_guard lock(mutex_);
  return activity_;
}

void RunLoop::addPollSource(PollSource* source) {
  if (!source ||
      std::find(pollSources_.begin(), pollSources_.end(), source) != pollSources_.end()) {
    return;
  }
  std::lock_guard lock(mutex_);
  if (wakeFd_ < 0) wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  pollSources_.push_back(source);
}

void RunLoop::removePollSource(PollSource* source) {
  std::erase(pollSources_, source);
}

void RunLoop::pollSources(double wait) {
  // A source may add or remove sources while it dispatches.
  const std::vector<PollSource*> sources = pollSources_;
  std::vector<pollfd> fds;
  std::vector<size_t> firstFd;
  for (PollSource* source : sources) {
    firstFd.push_back(fds.size());
    const double limit = source->prepare(fds);
    if (limit >= 0) wait = std::min(wait, limit);
  }
  firstFd.push_back(fds.size());
  int wakeFd;
  {
    std::lock_guard lock(mutex_);
    wakeFd = wakeFd_;
  }
  fds.push_back(pollfd{wakeFd, POLLIN, 0});
  const int ms = static_cast<int>(std::ceil(std::max(wait, 0.0) * 1000));
  if (poll(fds.data(), fds.size(), ms) < 0) {
    for (pollfd& fd : fds) fd.revents = 0;  // interrupted: nothing was seen
  }
  if (fds.back().revents & POLLIN) {
    uint64_t count;
    [[maybe_unused]] ssize_t drained = read(wakeFd, &count, sizeof count);
  }
  for (size_t i = 0; i < sources.size(); ++i) {
    // One removed by an earlier dispatch may be gone already.
    if (std::find(pollSources_.begin(), pollSources_.end(), sources[i]) == pollSources_.end()) {
      continue;
    }
    const std::vector<pollfd> own(fds.begin() + firstFd[i], fds.begin() + firstFd[i + 1]);
    sources[i]->dispatch(own);
  }
}

void RunLoop::setBackgroundGrace(double realSeconds) {
  std::lock_guard lock(mutex_);
  backgroundGrace_ = nonNegative(realSeconds);
}

void RunLoop::setSelfLimitedGrace(double realSeconds) {
  std::lock_guard lock(mutex_);
  selfLimitedGrace_ = nonNegative(realSeconds);
}

}  // namespace platform
