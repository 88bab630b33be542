// A statistics record cache file on any bytes: every record kept must give its upload line, and
// the file the store writes for them must read back as the same records.
#include "fuzz/FuzzSupport.h"
#include "publish/QVStat/QVStatV5RecordStore.h"

using tidora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A fixed moment, so that which records are too old does not depend on the day of the run.
  constexpr platform::Date kNow{1'400'000'000.0};
  const auto records = tidora::parseRecordCache(tidora::fuzz::bytesOf(data, size), kNow);
  if (!records) return 0;
  for (const auto& record : *records) {
    check(record != nullptr && record->time().has_value());
    (void)record->description();
  }
  const auto written = tidora::serializeRecordCache(*records);
  if (!written) return 0;
  const auto reread = tidora::parseRecordCache(*written, kNow);
  check(reread.has_value());
  const auto rewritten = tidora::serializeRecordCache(*reread);
  check(rewritten.has_value() && *rewritten == *written);
  return 0;
}
