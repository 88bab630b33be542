// How a boost round claims memory: it takes a block of the given size with every page really
// backed by the kernel, holds it for a moment so the kernel reclaims what other processes
// cached, and gives it back. The engine's tests put a recording claimer in its place, so that
// no test claims real memory.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <type_traits>

namespace tidora {

// How a claim ended.
enum class ClaimEnd {
  Held,     // all of it was claimed and held for the whole time
  Refused,  // the kernel could not back the memory
  Stopped,  // the caller's check said stop, during the claim or the hold
};

struct ClaimResult {
  ClaimEnd end = ClaimEnd::Refused;
  uint64_t claimedBytes = 0;  // how much was backed before the claim ended
};

// A flag raised once, from any thread, that other threads wait for on the installed clock: with
// the system clock a condition variable wakes them at once; under a virtual clock a waiter lets
// the main loop move the clock meanwhile, as sleepFor does, and a raise is seen before the clock
// moves on.
class RaisedFlag {
 public:
  void raise();
  bool raised() const { return raised_.load(); }
  // Waits `seconds`, or less when the flag is raised first; answers raised().
  bool waitFor(double seconds);

 private:
  std::atomic<bool> raised_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
};

// What a claim shares with the thread that watches the machine while it runs. The watcher ends
// the claim with stop() from any thread: the claim's threads stop at their next step and a hold
// wakes at once, without waiting for its next look. The claim says when its block is backed and
// its hold begins, since stalls from then on are other programs' and not the claim's own.
class ClaimWatch {
 public:
  void stop() { stopped_.raise(); }
  bool stopped() const { return stopped_.raised(); }
  // Waits `seconds`, or less when stop() comes first; answers stopped().
  bool waitFor(double seconds) { return stopped_.waitFor(seconds); }

  void holdBegins() { holding_ = true; }
  bool holding() const { return holding_.load(); }

 private:
  RaisedFlag stopped_;
  std::atomic<bool> holding_{false};
};

class MemoryClaimer {
 public:
  // Asked between the claim's steps and during its hold, possibly from several of the claim's
  // threads at once: false ends the claim there. Made of the caller's check and the claim's
  // watch, either of which may be absent; a plain function converts to one.
  class KeepClaiming {
   public:
    KeepClaiming() = default;
    template <typename Check,
              typename = std::enable_if_t<!std::is_same_v<std::decay_t<Check>, KeepClaiming> &&
                                          std::is_invocable_r_v<bool, Check&>>>
    KeepClaiming(Check check, ClaimWatch* watch = nullptr)  // NOLINT: converts a plain check
        : check_(std::move(check)), watch_(watch) {}
    explicit KeepClaiming(ClaimWatch* watch) : watch_(watch) {}

    bool operator()() const {
      if (watch_ && watch_->stopped()) return false;
      return !check_ || check_();
    }
    explicit operator bool() const { return check_ || watch_; }
    // The hold's wait: `seconds`, or less when the watch stops the claim meanwhile.
    void holdFor(double seconds) const;
    // Tells the watch that the block is backed and held from now on.
    void holdBegins() const {
      if (watch_) watch_->holdBegins();
    }

   private:
    std::function<bool()> check_;
    ClaimWatch* watch_ = nullptr;
  };

  virtual ~MemoryClaimer() = default;
  // Claims `bytes`, holds them for `holdSeconds`, then releases them; `keepClaiming` (may be
  // empty) can end the claim early, and its watch at once. Nothing is held once this returns,
  // whatever the result. Called on the boost thread.
  virtual ClaimResult claimAndHold(uint64_t bytes, double holdSeconds,
                                   const KeepClaiming& keepClaiming) = 0;
};

// For as long as it lives, makes this process the first one the kernel's out-of-memory killer
// picks (oom_score_adj 1000): should a claim still run the machine out of memory, the boost
// ends, not some other program the user is working in. The previous score comes back at the
// end; both steps are best effort (a kernel without the file changes nothing).
class OomVictimScope {
 public:
  OomVictimScope();
  ~OomVictimScope();
  OomVictimScope(const OomVictimScope&) = delete;
  OomVictimScope& operator=(const OomVictimScope&) = delete;

 private:
  std::string previous_;
};

// Claims with an anonymous private mapping whose pages the kernel populates for writing a step
// at a time, which is many times faster than touching the pages one by one and still backs each
// of them.
class MappedMemoryClaimer final : public MemoryClaimer {
 public:
  static constexpr uint64_t kDefaultStepBytes = 4 * 1024 * 1024;
  static constexpr double kDefaultHoldStepSeconds = 0.05;

  // `stepBytes` is how much one populate call backs (whole pages; the claim asks keepClaiming
  // after each), `holdStepSeconds` how often the hold asks.
  explicit MappedMemoryClaimer(uint64_t stepBytes = kDefaultStepBytes,
                               double holdStepSeconds = kDefaultHoldStepSeconds);
  ClaimResult claimAndHold(uint64_t bytes, double holdSeconds,
                           const KeepClaiming& keepClaiming) override;

 private:
  const uint64_t stepBytes_;
  const double holdStepSeconds_;
};

}  // namespace tidora
