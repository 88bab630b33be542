// `tidora history`: the shown results the app has kept, read-only: every memory boost and
// storage clean in the history database with its local time, then the running totals that the
// result screens read from the user defaults.
#include <fmt/core.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "app/Commands.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/UserDefaults.h"
#include "src/clean/AsyncReportResultHelper.h"
#include "src/clean/CleanBD.h"

namespace tidora::app {
namespace {

using Rows = std::vector<CleanHistoryRow>;

void printTable(std::string_view title, const Rows& rows) {
  fmt::print("{} ({})\n", title, rows.size());
  if (rows.empty()) fmt::print("  none\n");
  for (const CleanHistoryRow& row : rows) {
    const platform::Date when{static_cast<double>(row.cleanInterval)};
    fmt::print("  {}  {:>8} MB\n", platform::formatDate(when, "yyyy-MM-dd HH:mm:ss"), row.cleanMB);
  }
}

void printTotals() {
  const platform::UserDefaults& defaults = platform::UserDefaults::standard();
  fmt::print("Totals\n");
  fmt::print("  memory boosted   {} MB (last boost {} MB)\n",
             defaults.integerForKey(AsyncReportResultHelper::kTotalMemoryMBKey),
             defaults.integerForKey(AsyncReportResultHelper::kLastMemoryMBKey));
  fmt::print("  storage cleaned  {} MB\n",
             defaults.integerForKey(AsyncReportResultHelper::kTotalStorageMBKey));
}

}  // namespace

int runHistory() {
  const auto path = CleanBD::databasePath();
  if (!platform::fileExists(path)) {
    fmt::print("No history yet: no boost or clean has been kept ({} does not exist).\n",
               path.string());
    printTotals();
    return 0;
  }

  CleanBD history;
  std::optional<Rows> memory;
  std::optional<Rows> storage;
  if (history.loadExistingBD()) {
    memory = history.rows(AsyncReportResultHelper::kMemoryTable);
    storage = history.rows(AsyncReportResultHelper::kStorageTable);
  }
  if (!memory || !storage) {
    fmt::print(stderr, "tidora: the history in {} cannot be read\n", path.string());
    return 1;
  }

  fmt::print("History ({})\n", path.string());
  if (memory->empty() && storage->empty()) {
    fmt::print("No history yet: no boost or clean has been kept.\n");
  }
  printTable("Memory boosts", *memory);
  printTable("Storage cleans", *storage);
  printTotals();
  return 0;
}

}  // namespace tidora::app
