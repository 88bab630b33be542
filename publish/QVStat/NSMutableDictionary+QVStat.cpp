#include "publish/QVStat/NSMutableDictionary+QVStat.h"

#include "publish/ZNCommon/Extensions/NSMutableDictionary+ZNExtension.h"

namespace tidora {

// The statistics library keeps its own names for the common library's dictionary helpers.
platform::Value* qvStat_setObjectWithType(platform::Value::Dictionary& dictionary,
                                          std::string_view key, platform::Value::Type type) {
  return &setObjectWithType(dictionary, key, type);
}

platform::Value* qvStat_objectForKey(platform::Value::Dictionary& dictionary, std::string_view key,
                                     platform::Value::Type type) {
  return &objectForKey(dictionary, key, type);
}

}  // namespace tidora
