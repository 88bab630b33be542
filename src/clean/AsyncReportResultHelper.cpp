#include "src/clean/AsyncReportResultHelper.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/foundation/SerialQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "publish/QVStat/QVStat.h"
#include "src/clean/CleanBD.h"
#include "src/common/CommomURL.h"
#include "src/common/ZNApp.h"
#include "src/common/httpRequestWithASI.h"
#include "src/device/ZNChargePlan.h"

namespace tidora {
namespace {

constexpr int64_t kBytesPerMB = int64_t{1} << 20;

// Below zero means a figure that went wrong on its way here; it counts as nothing.
int32_t atLeastZero(int32_t mb) {
  return std::max(mb, 0);
}

double secondsOrZero(double duration) {
  return std::isfinite(duration) && duration > 0 ? duration : 0.0;
}

// One writer for the history in this process: inserts that come in quick succession wait for
// each other here instead of racing for SQLite's write lock. Never destroyed, so that an insert
// still queued at exit does not run while the statics it reads are torn down.
platform::SerialQueue& historyWriter() {
  static auto* queue = new platform::SerialQueue("clean.history");
  return *queue;
}

void addRecord(const std::string& name, platform::Value::Dictionary values) {
  if (auto stat = QVStat::sharedInstance()) stat->addRecordWithName(name, std::move(values));
}

void addResultRecord(const std::string& name, int32_t displayMB, int32_t realMB, double duration) {
  addRecord(name, {{"displayMB", int64_t{displayMB}},
                   {"realMB", int64_t{realMB}},
                   {"duration", static_cast<float>(duration)}});
}

// Adds `mb` to the running total under `key`, saves the defaults and answers the new total.
int64_t addToTotal(platform::UserDefaults& defaults, std::string_view key, int32_t mb) {
  const int64_t total = defaults.integerForKey(key) + mb;
  defaults.setInteger(key, total);
  return total;
}

void insertHistory(int32_t displayMB, std::string_view table) {
  if (displayMB <= 0) return;
  historyWriter().async([displayMB, table] {
    CleanBD history;
    if (history.loadBD()) history.insertTableRecord(displayMB, table);
  });
}

}  // namespace

void AsyncReportResultHelper::reportMemoryBoostResult(int32_t displayMB, int32_t realMB,
                                                      double duration) {
  displayMB = atLeastZero(displayMB);
  realMB = atLeastZero(realMB);
  duration = secondsOrZero(duration);

  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  defaults.setInteger(kLastMemoryMBKey, displayMB);
  const int64_t total = addToTotal(defaults, kTotalMemoryMBKey, displayMB);
  defaults.synchronize();

  addRecord("MemoryHistoryCleanMB", {{"HistoryTotalMB", total}});
  reportCleanResult("memory", displayMB, realMB, duration);
  addResultRecord("MemoryBoostResult", displayMB, realMB, duration);
  reportMemoryResultWithDisplayMB(displayMB);
}

void AsyncReportResultHelper::keepMemoryBoostSpeedUp(float speedUp) {
  if (!std::isfinite(speedUp) || speedUp < 0) speedUp = 0;
  platform::UserDefaults::standard().setDouble(kLastMemorySpeedUpKey, static_cast<double>(speedUp));
}

void AsyncReportResultHelper::reportStorageCleanResult(int32_t displayMB, int32_t realMB,
                                                       double duration) {
  // The storage screen shows a gain of 1 MB or less as nothing cleaned; it is no result.
  if (displayMB <= 1) return;
  realMB = atLeastZero(realMB);
  duration = secondsOrZero(duration);

  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  const int64_t total = addToTotal(defaults, kTotalStorageMBKey, displayMB);
  defaults.synchronize();

  addRecord("StorageHistoryCleanMB", {{"HistoryTotalMB", total}});
  reportCleanResult("file", displayMB, realMB, duration);
  addResultRecord("StorageCleanResult", displayMB, realMB, duration);
  reportStorageResultWithDisplayMB(displayMB);
}

std::vector<std::pair<std::string, std::string>> AsyncReportResultHelper::reportForm(
    const std::string& type, int32_t displayMB, int32_t realMB, double duration) {
  ZNApp& app = ZNApp::currentApp();
  std::string idfa = ZNApp::advertisingIdentifier();
  if (idfa.empty()) idfa = app.udid();
  return {
      {"type", type},
      {"size", std::to_string(int64_t{atLeastZero(displayMB)} * kBytesPerMB)},
      {"rsize", std::to_string(int64_t{atLeastZero(realMB)} * kBytesPerMB)},
      {"rtime", fmt::format("{}", secondsOrZero(duration))},
      {"idfa", idfa},
      {"devicemodel", ZNApp::machineModel()},
      {"deviceversion", ZNApp::machineSystemVersion()},
      {"appver", app.appInternalVersion()},
  };
}

void AsyncReportResultHelper::reportCleanResult(const std::string& type, int32_t displayMB,
                                                int32_t realMB, double duration) {
  ZNChargePlan::sharedInstance().registerAllNotifications();

  // Nobody listens for the answer: a report that does not arrive is lost, as it always was.
  auto request = httpRequestWithASI::create("POST");
  request->setURL(CommomURL::sharedMyURL().get_report_accelerate_mb());
  for (auto& [key, value] : reportForm(type, displayMB, realMB, duration)) {
    request->setPostValue(std::move(value), std::move(key));
  }
  request->start();
}

void AsyncReportResultHelper::reportMemoryResultWithDisplayMB(int32_t displayMB) {
  insertHistory(displayMB, kMemoryTable);
}

void AsyncReportResultHelper::reportStorageResultWithDisplayMB(int32_t displayMB) {
  insertHistory(displayMB, kStorageTable);
}

void AsyncReportResultHelper::waitForHistoryWrites() {
  historyWriter().sync([] {});
}

int32_t AsyncReportResultHelper::megabytesOf(uint64_t bytes) {
  const uint64_t mb = bytes / static_cast<uint64_t>(kBytesPerMB);
  return static_cast<int32_t>(
      std::min<uint64_t>(mb, static_cast<uint64_t>(std::numeric_limits<int32_t>::max())));
}

}  // namespace tidora
