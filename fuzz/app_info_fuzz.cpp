// The app-info machinery's bytes: a record as the service sends it, the app-info file and the
// app-list file as a damaged or foreign disk may hold them. A record that is taken is stored
// with its arrival time and saved with every other record, so it must go into the app-info file
// and read back as it was; so must the records the file reader takes, since the next save
// writes them back, or one bad record would keep every other from being saved.
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/PropertyList.h"
#include "src/common/AppInfoCache.h"
#include "src/common/AppInfoDataLoader.h"

using platform::Value;
using tidora::fuzz::check;
using tidora::fuzz::sameValue;

namespace {

void checkCacheFileRoundTrip(const Value::Dictionary& records) {
  const auto bytes = platform::serializePropertyList(Value(records), platform::PlistFormat::Xml);
  check(bytes.has_value());
  const Value::Dictionary reread = tidora::parseAppInfoCacheFile(*bytes);
  check(sameValue(Value(reread), Value(records)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto bytes = tidora::fuzz::bytesOf(data, size);

  if (auto record = tidora::parseAppInfoRecord(tidora::fuzz::textOf(data, size))) {
    for (const char* key : {"id", "en", "Cn", "tw", "lo", "ou", "l", "ph", "ti", "p", "u", "gn"}) {
      check((*record)[key].isString());
    }
    record->set("time", 1700000000.0);
    checkCacheFileRoundTrip({{"0123456789abcdef0123456789abcdef.json", *record}});
  }

  const Value::Dictionary records = tidora::parseAppInfoCacheFile(bytes);
  if (!records.empty()) checkCacheFileRoundTrip(records);

  // The app-list file is only read: the loader writes its own lists over it.
  if (const auto lists = tidora::parseAppListCacheFile(bytes)) {
    for (const auto& list : lists->lists) {
      for (const tidora::AppInfoItem& item : list) {
        check(item.info.isDictionary());
        check(!item.runningInfo || item.runningInfo->isDictionary());
        const auto again = tidora::AppInfoItem::fromDictionary(item.toDictionary());
        check(again && sameValue(again->toDictionary(), item.toDictionary()));
      }
    }
  }
  return 0;
}
