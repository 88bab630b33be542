// `tidora stats`: the statistics records waiting in the record cache for their upload, read
// through the store as the engine would load them, so records too old to be sent are not shown.
#include <fmt/core.h>

#include <map>
#include <string>
#include <system_error>

#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "app/OnlyReadingRun.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/StoredFile.h"
#include "platform/foundation/ValueDescription.h"
#include "publish/QVStat/NSDate+QVStat.h"
#include "publish/QVStat/QVStatV5RecordStore.h"

namespace tidora::app {
namespace {

bool isReservedKey(const std::string& key) {
  return key == kQVStatV5RecordNameKey || key == kQVStatV5RecordTimeKey ||
         key == kQVStatV5RecordDateKey;
}

// "key=value, ..." of the record's own values, in key order.
std::string valuesText(const QVStatV5Record& record) {
  std::string text;
  for (const auto& [key, value] : record.toDictionary()) {
    if (isReservedKey(key)) continue;
    if (!text.empty()) text += ", ";
    text += key + "=" + platform::description(value);
  }
  return text;
}

std::string timeText(const QVStatV5Record& record) {
  const auto time = record.time();
  if (!time) return "(no time)";
  return qvStat_toStringWithFormat(*time, "yyyy-MM-dd HH:mm:ss").value_or("");
}

}  // namespace

int runStats() {
  const OnlyReadingRun reading;
  // Looking must not create the cache folder the store would make on first use.
  std::error_code ec;
  const auto cacheFolder =
      platform::Sandbox::pathOf(platform::Sandbox::Folder::kDocuments) / "v5_cache";
  QVStatV5RecordList records;
  QVStatV5RecordManager manager;
  if (std::filesystem::is_directory(cacheFolder, ec)) records = manager.allRecords();

  if (records.empty()) {
    platform::print("No {}statistics records are waiting.\n",
                    platform::damagedFilesLeft().empty() && platform::storedFilesNotRead().empty()
                        ? ""
                        : "readable ");
    return reading.status(kExitDone);
  }
  std::map<std::string, size_t> countByName;
  for (const auto& record : records) {
    platform::print("{}  {}  {}\n", record->recordName(), timeText(*record), valuesText(*record));
    ++countByName[record->recordName()];
  }
  platform::print("\n");
  for (const auto& [name, count] : countByName) {
    platform::print("{}: {} record{}\n", name, count, count == 1 ? "" : "s");
  }
  platform::print("{} record{} waiting in {}\n", records.size(), records.size() == 1 ? "" : "s",
                  cacheFolder.string());
  return reading.status(kExitDone);
}

}  // namespace tidora::app
