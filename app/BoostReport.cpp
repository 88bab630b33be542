/*
 * Turns the figures of a boost into the lines the command prints, without printing or keeping
 * anything itself. Each line depends on its arguments alone, and byte counts go through one
 * formatter, so equal amounts read alike throughout. The freed line starts from the rounded free
 * figures instead of the raw counts, and must keep doing so to agree with the lines above it.
 */
#include "app/BoostReport.h"

#include <fmt/core.h>

#include <cmath>

#include "platform/foundation/ByteCount.h"

namespace tidora::app {
namespace {

// Converted to double before adding, so the sum cannot wrap. 10568 MB used and 300 MB free give
// 97.2, rounded to 97; two zeros give 0 instead of a division by zero.
int percent(uint64_t used, uint64_t freeBytes) {
  const double all = static_cast<double>(used) + static_cast<double>(freeBytes);
  return all > 0 ? static_cast<int>(std::lround(static_cast<double>(used) / all * 100)) : 0;
}

}  // namespace

std::string BoostReport::bytes(uint64_t bytes) const {
  return platform::formatByteCount(bytes);
}

std::string BoostReport::figures(const std::string& label, uint64_t usedBytes,
                                 uint64_t freeBytes) const {
  // The colon counts towards the 15 columns: "Memory after:" gets two spaces, "Memory before:"
  // one. A longer label is not cut but pushes the figures right.
  return fmt::format("{:<15}{} used, {} free ({}% in use)", label + ":", bytes(usedBytes),
                     bytes(freeBytes), percent(usedBytes, freeBytes));
}

std::string BoostReport::round(int round, int roundCount, uint64_t claimedBytes,
                               uint64_t freeBytesBefore) const {
  if (claimedBytes == 0) {
    return fmt::format("  round {}/{}: nothing claimed ({} free before it)", round, roundCount,
                       bytes(freeBytesBefore));
  }
  return fmt::format("  round {}/{}: claimed {} ({} free before it)", round, roundCount,
                     bytes(claimedBytes), bytes(freeBytesBefore));
}

std::string BoostReport::earlyEnd(const BoostEarlyEnd& end, double timeLimitSeconds) const {
  // The time limit is worded as met before the round began, the other reasons as met during it.
  const std::string where = end.reason == BoostStop::TimeLimit
                                ? fmt::format("before round {} of {}", end.round, end.roundCount)
                                : fmt::format("at round {} of {}", end.round, end.roundCount);
  std::string why;
  // A new BoostStop value needs a case here, or `why` stays empty and the line ends in ": .".
  switch (end.reason) {
    case BoostStop::FloorReached:
      why = "nothing was left to claim above the memory the kernel keeps free";
      break;
    case BoostStop::TimeLimit:
      why = fmt::format("{:.1f} s had passed, more than the {:.1f} s a boost may take",
                        end.elapsedSeconds, timeLimitSeconds);
      break;
    case BoostStop::ClaimFailed:
      why = fmt::format("the kernel could not back a claim of {}", bytes(end.plannedBytes));
      break;
    case BoostStop::PressureStall:
      why = fmt::format(
          "the machine stalled for memory for {:.2f} s (more than the {:.2f} s allowed), so the "
          "claim was let go at {} of {}",
          static_cast<double>(end.stallMicros) / 1e6,
          static_cast<double>(end.stallBoundMicros) / 1e6, bytes(end.claimedBytes),
          bytes(end.plannedBytes));
      break;
    case BoostStop::MemoryTaken:
      why = fmt::format(
          "another program needed the memory: available memory fell to {}, under the {} kept "
          "for other programs, so the claim was let go at once at {} of {}",
          bytes(end.availableBytes), bytes(end.availableFloorBytes), bytes(end.claimedBytes),
          bytes(end.plannedBytes));
      break;
    case BoostStop::ProgramsStalled:
      why = fmt::format(
          "another program needed the memory: programs waited for memory while the claim held "
          "{}, so it was let go at once",
          bytes(end.claimedBytes));
      break;
  }
  return fmt::format("  The rounds ended early, {}: {}.", where, why);
}

std::string BoostReport::freed(uint64_t freeBytesBefore, uint64_t freeBytesAfter,
                               double seconds) const {
  // Signed on purpose, since an unsigned difference would wrap when free memory shrank. Free
  // figures of 200.06 and 300.04 MB print as 200.1 and 300.0, so 99.9 MB is freed.
  const double grown =
      platform::printedByteCount(freeBytesAfter) - platform::printedByteCount(freeBytesBefore);
  // Equal printed figures are not below zero, so a loss too small to show gets no note.
  if (grown < 0) {
    return fmt::format("{:<15}{} in {:.1f} s (memory use grew meanwhile)",
                       "Memory freed:", bytes(0), seconds);
  }
  // Rounded to the nearest byte, as a plain cast would drop the fraction left by the subtraction.
  return fmt::format("{:<15}{} in {:.1f} s",
                     "Memory freed:", bytes(static_cast<uint64_t>(std::llround(grown))), seconds);
}

std::string BoostReport::legend() {
  return "(Free memory is unused memory plus the inactive page cache, which the kernel hands out "
         "at once; memory freed is free memory after the boost less free memory before it.)";
}

}  // namespace tidora::app
