// The lines `tidora boost` prints, built apart from the printing so that tests read them. Each
// figure is written in its own unit, as every figure the app prints is (formatByteCount,
// platform/foundation/ByteCount.h), and the freed figure is the difference of the free figures
// as printed, so the three agree as a reader works them out.
#pragma once

#include <cstdint>
#include <string>

#include "src/clean/MemBooster.h"

namespace tidora::app {

class BoostReport {
 public:
  // "Memory before: 10.32 GB used, 812.0 MB free (93% in use)"; `label` is padded to line up.
  std::string figures(const std::string& label, uint64_t usedBytes, uint64_t freeBytes) const;
  // "  round 1/3: claimed and held 12.98 GB (13.22 GB free before it)".
  std::string round(int round, int roundCount, uint64_t claimedBytes,
                    uint64_t freeBytesBefore) const;
  // Why the rounds ended before the round count, with the boost's time limit.
  std::string earlyEnd(const BoostEarlyEnd& end, double timeLimitSeconds) const;
  // "Memory freed:  6.20 GB in 3.4 s": the free figure after less the one before, as printed;
  // 0 with a note when free memory shrank.
  std::string freed(uint64_t freeBytesBefore, uint64_t freeBytesAfter, double seconds) const;
  // What "free" and "freed" mean, for the end of the report.
  static std::string legend();

  // `bytes` as the report writes it: "12.98 GB", "46.0 MB".
  std::string bytes(uint64_t bytes) const;
};

}  // namespace tidora::app
