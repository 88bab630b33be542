// `tidora clean`: a real storage clean of the home's volume, with a progress line while the
// engine fills and frees the space, then the space cleaned, kept as the storage screen keeps it.
#include <fmt/core.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "app/AppServices.h"
#include "app/CleanProgress.h"
#include "app/CommandStop.h"
#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "platform/foundation/ByteCount.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "src/clean/AsyncReportResultHelper.h"
#include "src/clean/StorageCleaner.h"
#include "src/clean/StorageHelper.h"

namespace tidora::app {

using platform::formatByteCount;
using platform::formatMegabyteCount;
namespace {

class FinishFlag : public StorageCleanerDelegate {
 public:
  void cleaningFinished() override { finished = true; }
  bool finished = false;
};

// How long past its own running time the command waits for the engine before it gives up.
constexpr double kGraceSeconds = 60;

}  // namespace

int runClean() {
  const uint64_t total = StorageHelper::getTotalSpace();
  if (total == 0) {
    platform::print(stderr, "tidora: the disk figures cannot be read\n");
    return kExitFailed;
  }
  StorageCleaner cleaner;
  auto flag = std::make_shared<FinishFlag>();
  cleaner.setDelegate(flag);
  if (!cleaner.kickOffCleaning()) {
    platform::print(
        stderr,
        "tidora: another clean is running on {}; nothing was cleaned or kept (try again "
        "when it has finished)\n",
        platform::Sandbox::home().string());
    return kExitFailed;
  }
  // This clean's fill file goes even if we are interrupted.
  StorageHelper::installFillFileCleanup();
  const StopEnding ending([] {
    if (isatty(fileno(stdout)) == 1) platform::print("\n");  // after the progress line
    return endForStop(nullptr);
  });
  const platform::Date start = platform::Clock::now();
  startAppServices();

  const uint64_t before = cleaner.freeSpaceBeforeCleaning();
  platform::print("Free space before: {} of {}\n", formatByteCount(before), formatByteCount(total));
  platform::print("Cleaning for {:.0f} s, keeping {} free for other programs\n",
                  cleaner.runningLimit(), formatByteCount(cleaner.reserveBytes()));
  if (!cleaner.hadRoomToFill()) {
    platform::print(
        "Free space is already at or below what is kept free: nothing will be filled\n");
  }
  std::fflush(stdout);

  // On a terminal one line is redrawn in place; into a file or a pipe a line a second.
  const bool terminal = isatty(fileno(stdout)) == 1;
  const double interval = terminal ? 0.25 : 1.0;
  // The fill's time and the engine's second of pause before it tells the end.
  const double runSeconds = cleaner.runningLimit() + 1.0;
  uint64_t mostFilled = 0;
  auto progress = [&] {
    const uint64_t filled = cleaner.filledBytes();
    mostFilled = std::max(mostFilled, filled);
    return cleanProgressLine(filled, mostFilled, platform::Clock::now().timeIntervalSince(start),
                             runSeconds);
  };
  while (!platform::RunLoop::main().runUntil([&] { return flag->finished; }, interval)) {
    const double elapsed = platform::Clock::now().timeIntervalSince(start);
    if (elapsed > runSeconds + kGraceSeconds) {
      if (terminal) platform::print("\n");
      platform::print(stderr, "tidora: the clean did not finish in time\n");
      return kExitFailed;
    }
    if (terminal) {
      platform::printProgress(stdout, progress(), false);
    } else {
      platform::print("{}\n", progress());
    }
    std::fflush(stdout);
  }
  if (terminal) platform::printProgress(stdout, progress(), true);

  const uint64_t after = cleaner.freeSpaceAfterCleaning();
  const uint64_t cleaned = after > before ? after - before : 0;
  platform::print("Free space after:  {}\n", formatByteCount(after));
  platform::print("Space cleaned:     {}\n",
                  formatMegabyteCount(StorageHelper::getSpaceCleanedInMB(cleaned)));
  // Kept in the totals and the history, and reported, as the storage screen does (a gain of
  // 1 MB or less is no result there).
  const int32_t cleanedMB = AsyncReportResultHelper::megabytesOf(cleaned);
  AsyncReportResultHelper::reportStorageCleanResult(
      cleanedMB, cleanedMB, platform::Clock::now().timeIntervalSince(start));
  finishAppServices();
  return kExitDone;
}

}  // namespace tidora::app
