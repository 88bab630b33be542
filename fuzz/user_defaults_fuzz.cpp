// A user defaults file of any bytes: the store reads it at first use and every typed read
// converts what it holds, so each read runs on each stored value; what the store would save
// must read back as the same values.
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"

using tidora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto values = platform::parseUserDefaultsFile(tidora::fuzz::bytesOf(data, size));
  if (!values) return 0;
  // The store's file is never written: registered defaults are not saved.
  platform::UserDefaults store(tidora::fuzz::scratchFolder() / "absent" / "defaults.plist");
  store.registerDefaults(*values);
  for (const auto& [key, value] : *values) {
    (void)store.boolForKey(key);
    (void)store.integerForKey(key);
    (void)store.doubleForKey(key);
    (void)store.stringForKey(key);
    (void)store.dataForKey(key);
    (void)store.arrayForKey(key);
    (void)store.dictionaryForKey(key);
    (void)store.dateForKey(key);
  }
  const platform::Value saved(*values);
  const auto bytes = platform::serializePropertyList(saved, platform::PlistFormat::Binary);
  check(bytes.has_value());
  const auto again = platform::parseUserDefaultsFile(*bytes);
  check(again.has_value() && tidora::fuzz::sameValue(platform::Value(*again), saved));
  return 0;
}
