/*
 * Runs one memory boost from the command line, printing its progress and then its result. A
 * delegate receives the engine's callbacks and, on the main thread, prints them or stores their
 * figures in its public fields. The command starts the boost, turns the main run loop until the
 * delegate's `done` is set, and works out shares, freed memory and speed-up from the stored
 * figures. The delegate must be in place before the boost starts, and the figures count only once
 * `done` is true.
 */
#include <fmt/core.h>

#include <atomic>
#include <memory>

#include "app/AppServices.h"
#include "app/BoostReport.h"
#include "app/CommandStop.h"
#include "app/Commands.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/RunLoop.h"
#include "src/clean/AsyncReportResultHelper.h"
#include "src/clean/BeatUsers.h"
#include "src/clean/MemBooster.h"

namespace tidora::app {
namespace {

// Used part of the total: 6 GB used and 2 GB free give 0.75. Two zeros give NaN, for which the
// comparisons in runBoost are false, so no speed-up is shown.
float share(uint64_t used, uint64_t freeMem) {
  return static_cast<float>(used) / (static_cast<float>(used) + static_cast<float>(freeMem));
}

// Hops each engine callback to the main thread, as the memory screens do, and prints it.
class BoostPrinter : public MemBoosterDelegate {
 public:
  BoostPrinter(BoostReport report, double timeLimitSeconds)
      : report_(report), timeLimitSeconds_(timeLimitSeconds) {}

  void boostStarted(uint64_t used, uint64_t freeMem) override {
    platform::runOnMain([=, this] {
      usedBefore = used;
      freeBefore = freeMem;
      platform::print("{}\nBoosting...\n", report_.figures("Memory before", used, freeMem));
      // Flushed so that the line shows while the boost goes on, even when stdout is a pipe.
      std::fflush(stdout);
    });
  }
  void boostRoundFinished(int round, int roundCount, uint64_t claimedBytes,
                          uint64_t freeBytesBefore) override {
    platform::runOnMain([=, this] {
      platform::print("{}\n", report_.round(round, roundCount, claimedBytes, freeBytesBefore));
      std::fflush(stdout);
    });
  }
  // Capturing by value copies the object behind `end`, so the block does not depend on the
  // engine's own.
  void boostEndedEarly(const BoostEarlyEnd& end) override {
    platform::runOnMain([=, this] {
      platform::print("{}\n", report_.earlyEnd(end, timeLimitSeconds_));
      std::fflush(stdout);
    });
  }
  void boostCompletedWithReleaseMem(uint64_t releasedBytes, double seconds) override {
    platform::runOnMain([=, this] {
      released = releasedBytes;
      duration = seconds;
    });
  }
  // Setting `done` ends runBoost's wait, so the released figure and the duration have to be
  // delivered before this block runs.
  void boostCompletedWithUsedMem(uint64_t used, uint64_t freeMem) override {
    platform::runOnMain([=, this] {
      usedAfter = used;
      freeAfter = freeMem;
      done = true;
    });
  }
  // Set without the hop, like `busy`: runBoost reads both right after starting the boost, before
  // it turns the loop that runs posted blocks.
  void boostIsNotNeeded() override { notNeeded = true; }
  void boostIsBusy() override { busy = true; }

  uint64_t usedBefore = 0, freeBefore = 0;
  uint64_t released = 0, usedAfter = 0, freeAfter = 0;
  double duration = 0;
  bool done = false;
  bool notNeeded = false;
  bool busy = false;

 private:
  const BoostReport report_;
  const double timeLimitSeconds_;
};

}  // namespace

// Returns 0 for a finished or an unneeded boost, and 1 when the figures cannot be read, another
// boost holds the home or the wait runs out.
int runBoost() {
  MemBooster& booster = MemBooster::sharedInstance();
  // As at every launch: callers start from live figures.
  booster.resetBoostedState();

  uint64_t usedNow = 0, freeNow = 0;
  booster.getUsedMem(usedNow, freeNow);
  if (usedNow == 0 && freeNow == 0) {
    platform::print(stderr, "tidora: the memory figures cannot be read\n");
    return 1;
  }
  startAppServices();
  const StopEnding ending([] { return endForStop(nullptr); });
  const BoostReport report;
  auto printer = std::make_shared<BoostPrinter>(report, booster.options().timeLimitSeconds);
  booster.setDelegate(printer);
  booster.scanAndBoostSecretly();
  if (printer->busy) {
    // Its claim would count as used now and, once let go, as freed by this boost.
    platform::print(
        stderr,
        "tidora: another boost is running on this home; nothing was boosted or kept (try "
        "again when it has finished)\n");
    return 1;
  }
  if (printer->notNeeded) {
    platform::print("{}\n", report.figures("Memory now", usedNow, freeNow));
    platform::print("Memory use is low enough already: no boost needed.\n");
    finishAppServices();
    return 0;
  }
  // Turning the loop here is what lets the posted callbacks run, print their lines and set `done`.
  if (!platform::RunLoop::main().runUntil([&] { return printer->done; }, 120)) {
    platform::print(stderr, "tidora: the boost did not finish within two minutes\n");
    return 1;
  }
  booster.boostPublicly();

  // The freed figure is measured between the engine's own readings, which these lines show.
  const float shareBefore = share(printer->usedBefore, printer->freeBefore);
  const float shareAfter = share(printer->usedAfter, printer->freeAfter);
  // Taken from the engine's released figure, not from the printed difference of the free figures,
  // so the two may differ.
  const int32_t releasedMB = AsyncReportResultHelper::megabytesOf(printer->released);
  platform::print("{}\n", report.figures("Memory after", printer->usedAfter, printer->freeAfter));
  platform::print("{}\n", report.freed(printer->freeBefore, printer->freeAfter, printer->duration));
  platform::print("{}\n", BoostReport::legend());
  platform::print("Faster than {:.0f}% of users\n",
                  BeatUsers::beatUsersWithReleaseMB(releasedMB) * 100);
  // A share of 0 would divide by zero, and a share that did not fall has no speed-up. From 0.75 to
  // 0.5 the value kept below is 0.5.
  if (shareAfter > 0 && shareBefore > shareAfter) {
    platform::print("Speed-up:      {}\n",
                    BeatUsers::getAccelerateStringWithPercentageBefore(shareBefore, shareAfter));
  }
  // Kept in the totals and the history, and reported, as the memory screen does; the speed-up
  // too, so that a later share speaks of this boost (none shown is kept as 0).
  AsyncReportResultHelper::keepMemoryBoostSpeedUp(
      shareAfter > 0 && shareBefore > shareAfter ? (shareBefore - shareAfter) / shareAfter : 0);
  AsyncReportResultHelper::reportMemoryBoostResult(releasedMB, releasedMB, printer->duration);
  finishAppServices();
  return 0;
}

}  // namespace tidora::app
