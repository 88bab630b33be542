// The lines `tidora boost` prints, built apart from the printing so that tests read them. The
// figures of one boost share one binary unit (MB = 2^20 bytes, GB = 2^30), chosen by the
// machine's memory, so that they compare at a glance; and the freed figure is the difference of
// the free figures as printed, so the three always agree.
#pragma once

#include <cstdint>
#include <string>

#include "src/clean/MemBooster.h"

namespace tidora::app {

class BoostReport {
 public:
  // For a machine of `physicalBytes`, in the unit byteUnitFor (app/ByteUnits.h) chooses.
  explicit BoostReport(uint64_t physicalBytes);

  // "Memory before: 10.32 GB used, 13.22 GB free (44% in use)"; `label` is padded to line up.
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

  // `bytes` in the report's unit: "12.98 GB".
  std::string bytes(uint64_t bytes) const;

 private:
  // `bytes` in hundredths (GB) or tenths (MB) of the unit, rounded as printed.
  int64_t printedSteps(uint64_t bytes) const;
  std::string steps(int64_t steps) const;

  bool gigabytes_;
};

}  // namespace tidora::app
