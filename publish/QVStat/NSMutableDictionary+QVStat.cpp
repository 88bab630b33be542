#include <string>

#include "publish/QVStat/NSMutableDictionary+QVStat.h"

namespace tidora {

namespace {

platform::Value emptyValue(platform::Value::Type type) {
  using Type = platform::Value::Type;
  switch (type) {
    case Type::Null:
      return platform::Value();
    case Type::Bool:
      return platform::Value(false);
    case Type::Integer:
      return platform::Value(int64_t{0});
    case Type::Real:
      return platform::Value(0.0);
    case Type::String:
      return platform::Value(std::string());
    case Type::Data:
      return platform::Value(platform::Data());
    case Type::Date:
      return platform::Value(platform::Date{});
    case Type::Array:
      return platform::Value(platform::Value::Array());
    case Type::Dictionary:
      return platform::Value(platform::Value::Dictionary());
  }
  return platform::Value();
}

}  // namespace

platform::Value* qvStat_setObjectWithType(platform::Value::Dictionary& dictionary,
                                          std::string_view key, platform::Value::Type type) {
  platform::Value& slot = dictionary[std::string(key)];
  slot = emptyValue(type);
  return &slot;
}

platform::Value* qvStat_objectForKey(platform::Value::Dictionary& dictionary, std::string_view key,
                                     platform::Value::Type type) {
  if (const auto found = dictionary.find(key);
      found != dictionary.end() && found->second.type() == type) {
    return &found->second;
  }
  return qvStat_setObjectWithType(dictionary, key, type);
}

}  // namespace tidora
