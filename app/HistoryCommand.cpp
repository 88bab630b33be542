// `tidora history`: the kept memory boosts and storage cleans and the running totals, read-only.
#include <fmt/core.h>

#include <string>

#include "app/Commands.h"
#include "src/clean/CleanHistoryListing.h"

namespace tidora::app {

int runHistory() {
  std::string error;
  const auto listing = describeCleanHistory(&error);
  if (!listing) {
    fmt::print(stderr, "tidora: {}\n", error);
    return 1;
  }
  fmt::print("{}", *listing);
  return 0;
}

}  // namespace tidora::app
