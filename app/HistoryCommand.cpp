// `tidora history`: the kept memory boosts and storage cleans and the running totals, read-only.
#include <fmt/core.h>

#include <cstdio>

#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "app/OnlyReadingRun.h"
#include "platform/foundation/PrintedLine.h"
#include "src/clean/CleanHistoryListing.h"

namespace tidora::app {

int runHistory() {
  const OnlyReadingRun reading;
  const CleanHistoryListing listing = describeCleanHistory();
  platform::print("{}", listing.text);
  if (!listing.historyError.empty()) {
    std::fflush(stdout);  // the listing first, then the reason, when both go to one terminal
    platform::print(stderr, "tidora: {}\n", listing.historyError);
    return kExitFailed;
  }
  return reading.status(kExitDone);
}

}  // namespace tidora::app
