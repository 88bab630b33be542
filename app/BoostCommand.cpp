#include <fmt/core.h>

#include <atomic>
#include <memory>

#include "app/AppServices.h"
#include "app/Commands.h"
#include "platform/foundation/RunLoop.h"
#include "src/clean/AsyncReportResultHelper.h"
#include "src/clean/BeatUsers.h"
#include "src/clean/MemBooster.h"

namespace tidora::app {
namespace {

constexpr uint64_t kMiB = 1024 * 1024;

double mb(uint64_t bytes) { return static_cast<double>(bytes) / kMiB; }
float share(uint64_t used, uint64_t freeMem) {
  return static_cast<float>(used) / (static_cast<float>(used) + static_cast<float>(freeMem));
}

// Hops each engine callback to the main thread, as the memory screens do, and prints it.
class BoostPrinter : public MemBoosterDelegate {
 public:
  void boostRoundFinished(int round, int roundCount, uint64_t claimedBytes,
                          uint64_t freeBytesBefore) override {
    platform::runOnMain([=] {
      if (claimedBytes == 0) {
        fmt::print("  round {}/{}: nothing to claim ({:.1f} MB free)\n", round, roundCount,
                   mb(freeBytesBefore));
      } else {
        fmt::print("  round {}/{}: claimed and held {:.1f} MB of {:.1f} MB free\n", round,
                   roundCount, mb(claimedBytes), mb(freeBytesBefore));
      }
      std::fflush(stdout);
    });
  }
  void boostCompletedWithReleaseMem(uint64_t releasedBytes, double seconds) override {
    platform::runOnMain([=, this] {
      released = releasedBytes;
      duration = seconds;
    });
  }
  void boostCompletedWithUsedMem(uint64_t used, uint64_t freeMem) override {
    platform::runOnMain([=, this] {
      usedAfter = used;
      freeAfter = freeMem;
      done = true;
    });
  }
  void boostIsNotNeeded() override { notNeeded = true; }
  void boostIsBusy() override { busy = true; }

  uint64_t released = 0, usedAfter = 0, freeAfter = 0;
  double duration = 0;
  bool done = false;
  bool notNeeded = false;
  bool busy = false;
};

}  // namespace

int runBoost() {
  MemBooster& booster = MemBooster::sharedInstance();
  // As at every launch: callers start from live figures.
  booster.resetBoostedState();

  uint64_t usedBefore = 0, freeBefore = 0;
  booster.getUsedMem(usedBefore, freeBefore);
  if (usedBefore == 0 && freeBefore == 0) {
    fmt::print(stderr, "tidora: the memory figures cannot be read\n");
    return 1;
  }
  startAppServices();
  const float shareBefore = share(usedBefore, freeBefore);
  fmt::print("Memory before: {:.1f} MB used, {:.1f} MB free ({:.0f}% in use)\n", mb(usedBefore),
             mb(freeBefore), shareBefore * 100);

  auto printer = std::make_shared<BoostPrinter>();
  booster.setDelegate(printer);
  booster.scanAndBoostSecretly();
  if (printer->busy) {
    // Its claim would count as used now and, once let go, as freed by this boost.
    fmt::print(stderr,
               "tidora: another boost is running on this home; nothing was boosted or kept (try "
               "again when it has finished)\n");
    return 1;
  }
  if (printer->notNeeded) {
    fmt::print("Memory use is low enough already: no boost needed.\n");
    finishAppServices();
    return 0;
  }
  fmt::print("Boosting...\n");
  std::fflush(stdout);
  if (!platform::RunLoop::main().runUntil([&] { return printer->done; }, 120)) {
    fmt::print(stderr, "tidora: the boost did not finish within two minutes\n");
    return 1;
  }
  booster.boostPublicly();

  const float shareAfter = share(printer->usedAfter, printer->freeAfter);
  const int32_t releasedMB = AsyncReportResultHelper::megabytesOf(printer->released);
  fmt::print("Memory after:  {:.1f} MB used, {:.1f} MB free ({:.0f}% in use)\n",
             mb(printer->usedAfter), mb(printer->freeAfter), shareAfter * 100);
  fmt::print("Memory freed:  {:.1f} MB in {:.1f} s\n", mb(printer->released), printer->duration);
  fmt::print("Faster than {:.0f}% of users\n",
             BeatUsers::beatUsersWithReleaseMB(releasedMB) * 100);
  if (shareAfter > 0 && shareBefore > shareAfter) {
    fmt::print("Speed-up:      {}\n",
               BeatUsers::getAccelerateStringWithPercentageBefore(shareBefore, shareAfter));
  }
  // Kept in the totals and the history, and reported, as the memory screen does.
  AsyncReportResultHelper::reportMemoryBoostResult(releasedMB, releasedMB, printer->duration);
  finishAppServices();
  return 0;
}

}  // namespace tidora::app
