#include "src/clean/CleanHistoryListing.h"

#include <fmt/core.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/foundation/ByteCount.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/UserDefaults.h"
#include "src/clean/AsyncReportResultHelper.h"
#include "src/clean/CleanBD.h"

namespace tidora {
namespace {

using Rows = std::vector<CleanHistoryRow>;

constexpr std::string_view kNothingKept = "No history yet: no boost or clean has been kept.\n";
constexpr std::string_view kUnreadable =
    "The history cannot be read: the next boost or clean that keeps a result sets the file "
    "aside and starts a new one.\n";

void appendTable(std::string& out, std::string_view title, const Rows& rows) {
  out += fmt::format("{} ({})\n", title, rows.size());
  if (rows.empty()) out += "  none\n";
  for (const CleanHistoryRow& row : rows) {
    const platform::Date when{static_cast<double>(row.cleanInterval)};
    out += fmt::format("  {}  {:>10}\n", platform::formatDate(when, "yyyy-MM-dd HH:mm:ss"),
                       platform::formatMegabyteCount(row.cleanMB));
  }
}

// Whether `file` is a damaged file that a reader that only looks has left where it is.
bool leftDamaged(const std::filesystem::path& file) {
  const auto damaged = platform::damagedFilesLeft();
  return std::find(damaged.begin(), damaged.end(), file) != damaged.end();
}

void appendTotals(std::string& out) {
  const platform::UserDefaults& defaults = platform::UserDefaults::standard();
  out += "Totals\n";
  // file() reads the settings, so a damaged file is known before anything is said of it.
  if (leftDamaged(defaults.file())) {
    out += "  unknown: the settings that keep them cannot be read\n";
    return;
  }
  out += fmt::format("  memory boosted   {} (last boost {})\n",
                     platform::formatMegabyteCount(
                         defaults.integerForKey(AsyncReportResultHelper::kTotalMemoryMBKey)),
                     platform::formatMegabyteCount(
                         defaults.integerForKey(AsyncReportResultHelper::kLastMemoryMBKey)));
  out += fmt::format("  storage cleaned  {}\n",
                     platform::formatMegabyteCount(
                         defaults.integerForKey(AsyncReportResultHelper::kTotalStorageMBKey)));
}

}  // namespace

CleanHistoryListing describeCleanHistory() {
  const auto path = CleanBD::databasePath();
  CleanHistoryListing listing;
  std::string& out = listing.text;
  out = fmt::format("History ({})\n", path.string());
  if (!platform::fileExists(path)) {
    out += kNothingKept;
    appendTotals(out);
    return listing;
  }

  CleanBD history;
  std::optional<Rows> memory;
  std::optional<Rows> storage;
  if (platform::fileSize(path) == 0u) {
    // An empty file is a history with no entries yet: the database it will hold starts that
    // way, so there is nothing unreadable about it.
    memory.emplace();
    storage.emplace();
  } else if (history.loadExistingBD()) {
    memory = history.rows(AsyncReportResultHelper::kMemoryTable);
    storage = history.rows(AsyncReportResultHelper::kStorageTable);
  }
  if (!memory || !storage) {
    // The totals live in the user defaults, not in this file, so they still stand.
    listing.historyError = fmt::format("the history in {} cannot be read", path.string());
    out += kUnreadable;
    appendTotals(out);
    return listing;
  }

  if (memory->empty() && storage->empty()) out += kNothingKept;
  appendTable(out, "Memory boosts", *memory);
  appendTable(out, "Storage cleans", *storage);
  appendTotals(out);
  return listing;
}

}  // namespace tidora
