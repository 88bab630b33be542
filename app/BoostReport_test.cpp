/*
 * Pins the exact wording of the boost report's lines, spacing included, so any change of text or
 * rounding has to be made here too. The inputs are fixed sizes and times, so the results do not
 * depend on the machine's memory. Single lines are compared directly, while the freed line and the
 * early endings run through tables that pair an input with its whole expected line.
 */
#include "app/BoostReport.h"

#include <gtest/gtest.h>

namespace tidora::app {
namespace {

// 64-bit from the start, so that products such as 13 * kGiB do not overflow an int. The units are
// binary, and the report's "MB" and "GB" are these same sizes.
constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kGiB = uint64_t{1} << 30;

// Each figure in its own unit, whatever the machine's size: a small figure beside a large one
// is no "0.29 GB" or "0.05 GB".
TEST(BoostReportTest, EachFigureTakesItsOwnUnit) {
  const BoostReport report;
  EXPECT_EQ(report.figures("Memory before", 10 * kGiB + 328 * kMiB, 300 * kMiB),
            "Memory before: 10.32 GB used, 300.0 MB free (97% in use)");
  EXPECT_EQ(report.round(1, 3, 12 * kGiB + kGiB / 2, 512 * kMiB),
            "  round 1/3: claimed 12.50 GB (512.0 MB free before it)");
  // A claim of zero takes the "nothing claimed" wording, not "claimed 0.0 MB".
  EXPECT_EQ(report.round(2, 3, 0, 9 * kMiB),
            "  round 2/3: nothing claimed (9.0 MB free before it)");
  // 1827 MB and 400 KB are 1827.39 MB, or 1.78 GB, and 1827.39 of 2048.39 MB is 89%. The two
  // spaces after the colon check the padding of a shorter label.
  EXPECT_EQ(report.figures("Memory after", 1827 * kMiB + 400 * 1024, 221 * kMiB),
            "Memory after:  1.78 GB used, 221.0 MB free (89% in use)");
}

// The freed figure is the printed free figures' difference, so the three never disagree, and
// shrunk free memory is no negative or wrapped figure.
TEST(BoostReportTest, FreedIsTheDifferenceOfThePrintedFreeFigures) {
  struct Case {
    const char* name;
    uint64_t freeBefore, freeAfter;
    const char* line;
  };
  // Fractions of a GB multiply before dividing, as 22 / 100 alone would be 0 in integers. The
  // small gain is 0.04 GB, which is 40.96 MB and prints as 41.0. The last two rows both print 0.0
  // MB, but only the real loss carries the note.
  const Case cases[] = {
      {"grown", 13 * kGiB, 19 * kGiB + kGiB / 4, "Memory freed:  6.25 GB in 3.4 s"},
      // 46 MB freed on a machine with GBs free: 13.22 to 13.26 GB, a MB figure.
      {"a small gain among GBs", 13 * kGiB + 22 * kGiB / 100, 13 * kGiB + 26 * kGiB / 100,
       "Memory freed:  41.0 MB in 3.4 s"},
      // 900.0 MB to 1.20 GB (1228.8 MB).
      {"from MB to GB", 900 * kMiB, kGiB + kGiB / 5, "Memory freed:  328.8 MB in 3.4 s"},
      // 100.04 and 50.06 MB print as 100.0 and 50.1: freed 49.9 MB, not 50.0 (49.98 MB).
      {"rounded as printed", 50 * kMiB + 63 * 1024, 100 * kMiB + 41 * 1024,
       "Memory freed:  49.9 MB in 3.4 s"},
      {"unchanged", 300 * kMiB, 300 * kMiB, "Memory freed:  0.0 MB in 3.4 s"},
      {"shrunk", 300 * kMiB, 200 * kMiB,
       "Memory freed:  0.0 MB in 3.4 s (memory use grew meanwhile)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BoostReport().freed(c.freeBefore, c.freeAfter, 3.4), c.line) << c.name;
  }
}

// Covers each reason that earlyEnd has a case for, so a new one needs a row here as well.
TEST(BoostReportTest, SaysWhyTheRoundsEndedEarly) {
  const BoostReport report;
  struct Case {
    BoostEarlyEnd end;
    const char* line;
  };
  // Designated initializers must follow the order in which BoostEarlyEnd declares its members.
  // Members a row leaves out do not appear in its line. 12 GB and 540 MB are 12.527 GB, printed as
  // 12.53, and 6.24 s shortens to 6.2.
  const Case cases[] = {
      {{.reason = BoostStop::FloorReached, .round = 2, .roundCount = 3},
       "  The rounds ended early, at round 2 of 3: nothing was left to claim above the memory "
       "the kernel keeps free."},
      {{.reason = BoostStop::TimeLimit, .round = 3, .roundCount = 3, .elapsedSeconds = 6.24},
       "  The rounds ended early, before round 3 of 3: 6.2 s had passed, more than the 6.0 s a "
       "boost may take."},
      {{.reason = BoostStop::ClaimFailed, .round = 1, .roundCount = 2, .plannedBytes = 12 * kGiB},
       "  The rounds ended early, at round 1 of 2: the kernel could not back a claim of 12.00 "
       "GB."},
      {{.reason = BoostStop::PressureStall,
        .round = 2,
        .roundCount = 3,
        .plannedBytes = 12 * kGiB,
        .claimedBytes = 3 * kGiB,
        .stallMicros = 2'600'000,
        .stallBoundMicros = 2'500'000},
       "  The rounds ended early, at round 2 of 3: the machine stalled for memory for 2.60 s "
       "(more than the 2.50 s allowed), so the claim was let go at 3.00 GB of 12.00 GB."},
      {{.reason = BoostStop::MemoryTaken,
        .round = 1,
        .roundCount = 3,
        .plannedBytes = 12 * kGiB + 540 * kMiB,
        .claimedBytes = 5 * kGiB,
        .availableBytes = 210 * kMiB,
        .availableFloorBytes = 216 * kMiB},
       "  The rounds ended early, at round 1 of 3: another program needed the memory: available "
       "memory fell to 210.0 MB, under the 216.0 MB kept for other programs, so the claim was "
       "let go at once at 5.00 GB of 12.53 GB."},
      {{.reason = BoostStop::ProgramsStalled,
        .round = 2,
        .roundCount = 2,
        .plannedBytes = 12 * kGiB,
        .claimedBytes = 12 * kGiB},
       "  The rounds ended early, at round 2 of 2: another program needed the memory: programs "
       "waited for memory while the claim held 12.00 GB, so it was let go at once."},
  };
  // Every row gets the 6.0 s limit, but only the time-limit line prints it.
  for (const Case& c : cases) EXPECT_EQ(report.earlyEnd(c.end, 6.0), c.line);
}

}  // namespace
}  // namespace tidora::app
