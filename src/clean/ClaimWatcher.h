// Watches the machine on a thread of its own for as long as a boost round claims and holds its
// block. The claim's own checks run between populate steps, and a step waiting in the kernel's
// reclaim or a hold waiting for its next look leaves the rest of the machine unwatched: another
// program that grows meanwhile could run it out of memory, and the kernel would then kill the
// booster. The watcher reads MemAvailable every few milliseconds against a floor and, once the
// block is held, waits on the kernel's pressure trigger; when either crosses it stops the claim at
// once through the claim's ClaimWatch and says why.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/system/SystemSource.h"
#include "src/clean/MemoryClaimer.h"

namespace tidora {

class ClaimWatcher {
 public:
  struct Limits {
    // MemAvailable under this ends the claim: another program has taken what the claim left.
    uint64_t floorBytes = 0;
    // How often MemAvailable is read.
    double periodSeconds = 0.015;
    // The trigger made when the hold begins: more than this "some" stall within the window ends
    // the claim, since the claim's own threads no longer wait for memory then.
    uint64_t holdStallMicros = 0;
    uint64_t holdWindowMicros = 0;
    // Asked at each look while the claim is still being backed (may be empty): false ends the
    // claim there.
    std::function<bool()> keepClaiming;
  };

  enum class Cause {
    Nothing,          // the watch ended with the claim
    AvailableMemory,  // MemAvailable fell under the floor
    Pressure,         // the trigger fired during the hold
    ClaimCheck,       // Limits::keepClaiming said stop
  };
  struct Finding {
    Cause cause = Cause::Nothing;
    uint64_t availableBytes = 0;  // the MemAvailable reading that crossed
  };

  // Starts watching at once. `watch` must outlive the watcher.
  ClaimWatcher(std::shared_ptr<platform::SystemSource> source, Limits limits, ClaimWatch& watch);
  ~ClaimWatcher();
  ClaimWatcher(const ClaimWatcher&) = delete;
  ClaimWatcher& operator=(const ClaimWatcher&) = delete;

  // Ends the watch, waits for its thread and answers what it found. Later calls answer the same.
  Finding finish();

 private:
  struct Shared;
  // The watcher thread's loop; answers why it ended the claim, if it did.
  static Finding watchClaim(Shared& shared);

  std::shared_ptr<Shared> shared_;
  bool finished_ = false;
};

}  // namespace tidora
