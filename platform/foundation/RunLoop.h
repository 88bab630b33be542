// The main run loop: the one place where timers, delayed calls, work posted back from other
// threads and (through them) UI and network callbacks run. Work leaves the main thread on new
// threads (runInBackground) or serial queues and comes back with runOnMain. Code that must wait
// does so boundedly by running the loop in slices with runUntil, re-entrantly.
//
// Order: everything the loop runs is due at a time on the installed Clock. Work from runOnMain
// is due at the moment it was posted, a delayed call at post time + delay, a timer at its fire
// date. The loop always runs the earliest due item first, and items due at the same time in the
// order they were added.
//
// Virtual time: with a VirtualClock installed, runUntil never sleeps for real when it can jump
// instead. When nothing is ready it moves the clock straight to the next due item (never past
// its own deadline), so hours or days pass in microseconds. Work on other threads must still be
// seen in a deterministic order, so the clock stands still while background work is known to be
// in flight: every runInBackground call, every SerialQueue with work and every BackgroundActivity
// object holds the clock; while one does, runUntil waits on a condition variable for real until
// the work ends or posts something. That real wait is bounded by a grace period per runUntil call
// (setBackgroundGrace, 5 s by default) so a stuck thread slows a test down but cannot hang it.
// Work that a limit of its own ends (a web page's load, a script run with a time limit) holds the
// clock for the long grace instead (setSelfLimitedGrace, 30 s by default): a loaded machine may
// take longer than the short grace over it, and the clock must not move on while it works.
// A background thread that waits for virtual time uses sleepFor (Thread.h), which lets the
// clock move and wakes the thread when the clock reaches its wake time; one that waits in
// runUntil off the main thread lets the clock move too, and is let check its condition after
// each item the main loop runs, before the clock moves again. A thread the platform did not
// start is invisible to all this unless it holds a BackgroundActivity: without one, the loop may
// move the clock before that thread's result arrives.
//
// Waking: with nothing to run while background work is in flight, the loop first watches for a
// change for half a millisecond without sleeping, once per idle spell, since a thread that
// sleeps is slow to wake on a virtual machine; then it sleeps until work is posted.
//
// Work that keeps posting work for the same virtual instant (polling by reposting) would stop
// time for good; after 10,000 items at one instant the loop lets the clock move on to the next
// due time, as if that work had taken so long.
//
// Poll sources: a library with an event loop of its own (the web engine's) is driven from this
// loop instead of a second loop thread. While a source is added, the main loop polls the
// source's file descriptors beside its own work: when it would wait, it waits in poll() on them
// (and on a descriptor that posted work wakes), and it gives each source a turn without waiting
// before every item, so a busy loop does not starve the source.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct pollfd;

namespace platform {

class Clock;
class Timer;
class VirtualClock;
class IdleScope;

// True on the process's main thread (the thread whose id is the process id). Any thread.
bool isMainThread();

// Runs fn on the main run loop. wait=false: queued for a later turn, never run inline, even when
// called on the main thread. wait=true: on the main thread runs fn at once; elsewhere blocks
// until the main loop has run it (so it deadlocks if the main thread is blocked waiting for the
// caller). Any thread.
void runOnMain(std::function<void()> fn, bool wait = false);

// Runs fn on a new detached thread, one per call. Until fn returns, the thread counts as
// background work in flight (see the top of this file). If the system refuses a new thread, fn
// runs on the calling thread instead. Any thread.
void runInBackground(std::function<void()> fn);

// Runs fn on the main loop after delaySeconds (0 or less: the next turn, never inline). A non-null
// owner lets cancelPerformRequests drop the call before it runs. Any thread.
void performAfterDelay(const void* owner, double delaySeconds, std::function<void()> fn);

// Drops every delayed call of owner that has not started yet and answers how many it dropped.
// A null owner drops nothing. Any thread; a call already running is not affected.
size_t cancelPerformRequests(const void* owner);

// Holds virtual time still while it lives, for work on a thread that the platform did not start
// (a library's own thread) which will post its result back to the main loop. Any thread; it may
// be destroyed on another thread than the one that made it.
class BackgroundActivity {
 public:
  enum class Limit {
    Grace,  // a thread that may be stuck: the clock waits for it the loop's grace at most
    Own,    // work that its own limit ends: the clock waits for it the long grace
  };
  explicit BackgroundActivity(Limit limit = Limit::Grace);
  ~BackgroundActivity();
  BackgroundActivity(const BackgroundActivity&) = delete;
  BackgroundActivity& operator=(const BackgroundActivity&) = delete;

 private:
  const Limit limit_;
};

// An outside event loop that the main loop drives (see the top of this file). Its methods are
// called on the main thread, from inside RunLoop::runUntil, always as a prepare then a dispatch.
class PollSource {
 public:
  virtual ~PollSource() = default;
  // Appends the descriptors to watch to `fds` and answers the longest the loop may wait for
  // them, in real seconds: 0 when the source has work ready now, negative for no limit.
  virtual double prepare(std::vector<pollfd>& fds) = 0;
  // Called after every prepare, with the descriptors it added and what poll() saw on them (none
  // seen when the loop did not poll): runs the source's ready work. It may turn the loop again.
  virtual void dispatch(const std::vector<pollfd>& fds) = 0;
};

class RunLoop {
 public:
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  // The process's one run loop; it lives until exit. Any thread.
  static RunLoop& main();

  // Runs the loop on the calling thread until done() is true or timeoutSeconds pass on the
  // installed Clock, and answers done(). done() is checked before the first item and after each
  // one. Items already due when the deadline passes still run, items added after it wait for a
  // later call. Re-entrant: an item may call runUntil again.
  //
  // Meant for the main thread. On another thread it runs nothing: it only waits, checking
  // done() every millisecond, until done() or the deadline, and lets virtual time move meanwhile.
  bool runUntil(const std::function<bool()>& done, double timeoutSeconds);

  // runUntil with a done() that is never true: under a virtual clock the clock ends exactly
  // `seconds` later.
  void runFor(double seconds);

  // The same as runOnMain(fn, false), performAfterDelay and cancelPerformRequests.
  void post(std::function<void()> fn);
  void postAfter(const void* owner, double delaySeconds, std::function<void()> fn);
  size_t cancel(const void* owner);

  // Schedules timer at its fire date. The loop keeps the timer alive until it is invalidated (a
  // one-shot timer is invalidated once it has fired). Adding an invalid or already scheduled
  // timer does nothing. Any thread; the timer fires on the main loop.
  void addTimer(const std::shared_ptr<Timer>& timer);

  // The installed clock jumped forward outside the loop's knowledge (an OffsetClock advanced):
  // the loop's wait and every sleepFor that the jump passed end at once, so what became due
  // runs on the loop's next turn. Any thread.
  void clockMoved();

  // How many items (posted work, delayed calls, scheduled timers) wait to run. Any thread.
  size_t pendingCount() const;

  // How much background work holds a virtual clock still right now (diagnostics). Any thread.
  int backgroundWorkInFlight() const;

  // The most real time one runUntil call waits for background work before moving a virtual
  // clock anyway. Any thread.
  void setBackgroundGrace(double realSeconds);
  // The same for work that holds the clock with BackgroundActivity::Limit::Own. Any thread.
  void setSelfLimitedGrace(double realSeconds);

  // Drives `source` from the main loop until it is removed. The loop does not own it; adding it
  // twice does nothing. Main thread.
  void addPollSource(PollSource* source);
  void removePollSource(PollSource* source);

 private:
  friend class BackgroundActivity;
  friend class IdleScope;
  friend class SerialQueue;
  friend class Timer;
  friend void runInBackground(std::function<void()> fn);
  friend void sleepFor(double seconds);

  struct Key {
    double due;
    uint64_t seq;
    friend auto operator<=>(const Key&, const Key&) = default;
  };
  struct Item {
    std::function<void()> fn;      // posted work or a delayed call
    const void* owner = nullptr;   // delayed calls only
    std::shared_ptr<Timer> timer;  // set for a timer instead of fn
  };
  // A thread waiting for a time on the installed clock. Lives on the waiting thread's stack.
  struct Sleeper {
    double wakeTime;
    int heldActivity;  // background work the thread stops holding while it sleeps
    // Set for a thread waiting on a condition: it is woken after any item runs on the main
    // loop (the item may have made the condition true), before the loop may move the clock.
    std::optional<uint64_t> progressSeen;
    bool woken = false;
  };

  RunLoop() = default;

  void enqueue(double due, Item item);
  // Timer support; the caller holds mutex_.
  void scheduleTimerLocked(const std::shared_ptr<Timer>& timer);
  // Takes the timer's item out of the queue; answers the loop's reference to the timer, for the
  // caller to drop once the lock is released.
  std::shared_ptr<Timer> unscheduleTimerLocked(Timer& timer);
  // After a callback: a one-shot timer becomes invalid, a repeating one is rescheduled. A
  // released callback is moved to `released`, to be destroyed outside the lock.
  void finishFiringLocked(Timer& timer, std::function<void(Timer&)>& released);
  void fireTimer(const std::shared_ptr<Timer>& timer);

  void beginActivity(bool selfLimited = false);
  void endActivity(bool selfLimited = false);
  // How much background work the calling thread holds (runInBackground's thread while fn runs, a
  // serial queue's worker while it has work); sleepFor and IdleScope release it meanwhile.
  static int& heldActivityOnThisThread();
  // Blocks the calling thread until the clock reaches wakeTime (or, with realSlice > 0, at most
  // that many real seconds; with progressSeen, until the main loop has run more items than
  // that), letting virtual time move meanwhile.
  void sleepUntil(double wakeTime, double realSlice, std::optional<uint64_t> progressSeen);
  // Moves the virtual clock forward to `time` and wakes the sleepers it passes.
  void jumpLocked(VirtualClock& clock, double time);
  void wakeSleepersLocked(double now);
  // The earliest time after `now`, and not after deadline, at which something is due or a
  // sleeper wakes.
  double nextWakeLocked(double now, double deadline) const;
  bool waitOffMain(const std::function<bool()>& done, double timeoutSeconds);
  // Wakes the main loop from its wait; the caller holds mutex_.
  void notifyLoopLocked();
  // The same, for a change made under mutex_ that has since been released.
  void notifyLoop();
  // Waits at most realSeconds for changes_ to move, without sleeping: lock is released
  // meanwhile and held again on return.
  void spinForChange(std::unique_lock<std::mutex>& lock, double realSeconds);
  // One turn of the poll sources: waits at most `wait` real seconds (0: only looks) for their
  // descriptors or for posted work, then dispatches them. Main thread, mutex_ not held.
  void pollSources(double wait);

  mutable std::mutex mutex_;
  std::condition_variable wake_;        // the main loop: work posted, background work ended
  // Moves at every notification of wake_, so that the loop can watch for one without sleeping.
  std::atomic<uint64_t> changes_{0};
  std::condition_variable sleepersCv_;  // sleepers: the clock moved
  std::map<Key, Item> items_;
  std::vector<Sleeper*> sleepers_;
  uint64_t nextSeq_ = 0;
  uint64_t itemsRun_ = 0;
  int activity_ = 0;
  int selfLimitedActivity_ = 0;  // the part of activity_ that a limit of its own ends
  double backgroundGrace_ = 5.0;
  double selfLimitedGrace_ = 30.0;
  // Main thread only.
  std::vector<PollSource*> pollSources_;
  // Readable while posted work waits for a loop that sleeps in poll(); -1 until the first source
  // is added.
  int wakeFd_ = -1;
};

}  // namespace platform
