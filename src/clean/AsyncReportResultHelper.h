// The book-keeping after a memory boost or a storage clean has shown its result, done in one
// call by the screen that shows it: the running totals in the standard user defaults (which the
// result views, the reminder texts and the milestone rules read), two statistics records, a
// fresh registration of the reminder notifications, the result form posted to the maker's
// report endpoint, and the shown value appended to the local history database (CleanBD) off
// the main thread.
//
// Figures are whole MB of 2^20 bytes. A figure below zero (a released amount worked out as the
// difference of two unsigned figures can wrap) counts as 0 everywhere: no total shrinks and no
// negative size reaches the server.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tidora {

class AsyncReportResultHelper {
 public:
  // User-default keys of the running totals (integers, MB).
  static constexpr std::string_view kLastMemoryMBKey = "lastmemoryMB";
  static constexpr std::string_view kTotalMemoryMBKey = "totalmemoryMB";
  static constexpr std::string_view kTotalStorageMBKey = "totalstorageMB";
  // The last memory boost's speed-up as its result showed it (a real: 0.3 is "30%"), so that a
  // later share of that result speaks of it too.
  static constexpr std::string_view kLastMemorySpeedUpKey = "lastmemorySpeedUp";
  // The history database's tables.
  static constexpr std::string_view kMemoryTable = "memoryTable";
  static constexpr std::string_view kStorageTable = "storageTable";

  AsyncReportResultHelper() = delete;

  // A finished memory boost: `displayMB` is the figure shown to the user (0 after a quick
  // boost), `realMB` the one measured, `duration` the boost's seconds. Sets "lastmemoryMB",
  // adds to "totalmemoryMB", records "MemoryHistoryCleanMB" and "MemoryBoostResult", posts the
  // "memory" report and, when the shown figure is above 0, appends it to "memoryTable" on the
  // history writer. Main thread.
  static void reportMemoryBoostResult(int32_t displayMB, int32_t realMB, double duration);
  // Keeps the speed-up a finished memory boost showed in "lastmemorySpeedUp" (one that is not
  // finite or is negative as 0, as the result shows it); saved with the boost's report.
  static void keepMemoryBoostSpeedUp(float speedUp);

  // A finished storage clean, as above for "totalstorageMB", "StorageHistoryCleanMB",
  // "StorageCleanResult", the "file" report and "storageTable". A clean that freed 1 MB or less
  // changes, records and reports nothing at all. Main thread.
  static void reportStorageCleanResult(int32_t displayMB, int32_t realMB, double duration);

  // Re-registers the reminder notifications and posts the result form to the report endpoint.
  // The answer and any failure are ignored and nothing is retried. Main thread.
  static void reportCleanResult(const std::string& type, int32_t displayMB, int32_t realMB,
                                double duration);

  // The report form in the order it is sent: "type", "size" and "rsize" (MB as bytes), "rtime",
  // "idfa" (the advertising identifier, else the app's own device identifier), "devicemodel",
  // "deviceversion", "appver". Main thread (it reads the framework object).
  static std::vector<std::pair<std::string, std::string>> reportForm(const std::string& type,
                                                                     int32_t displayMB,
                                                                     int32_t realMB,
                                                                     double duration);

  // Appends `displayMB` to the memory or storage history on the history writer and returns at
  // once; a figure of 0 or less adds no row. Inserts run one at a time, in the order queued, so
  // results that come in quick succession are all kept. Any thread.
  static void reportMemoryResultWithDisplayMB(int32_t displayMB);
  static void reportStorageResultWithDisplayMB(int32_t displayMB);

  // Blocks until every history insert queued before the call has finished. For a command that
  // is about to exit, and for tests. Any thread but the history writer's own.
  static void waitForHistoryWrites();

  // Whole MB in `bytes`, saturated at INT32_MAX so that a huge or wrapped figure never turns
  // negative on its way into the report.
  static int32_t megabytesOf(uint64_t bytes);
};

}  // namespace tidora
