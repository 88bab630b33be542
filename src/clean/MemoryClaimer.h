// How a boost round claims memory: it takes a block of the given size with every page really
// backed by the kernel, holds it for a moment so the kernel reclaims what other processes
// cached, and gives it back. The engine's tests put a recording claimer in its place, so that
// no test claims real memory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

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

class MemoryClaimer {
 public:
  // Asked between the claim's steps and during its hold, possibly from several of the claim's
  // threads at once: false ends the claim there.
  using KeepClaiming = std::function<bool()>;

  virtual ~MemoryClaimer() = default;
  // Claims `bytes`, holds them for `holdSeconds`, then releases them; `keepClaiming` (may be
  // empty) can end the claim early. Nothing is held once this returns, whatever the result.
  // Called on the boost thread.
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
