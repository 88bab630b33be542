/*
 * Gives callers a reference into a dictionary's own entry for a key, reusing the stored value when
 * its type matches and otherwise storing an empty one.
 */
#include <string>

#include "publish/ZNCommon/Extensions/NSMutableDictionary+ZNExtension.h"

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
      return platform::Value(0);
    case Type::Real:
      return platform::Value(0.0);
    case Type::String:
      return platform::Value(std::string());
    case Type::Data:
      return platform::Value(platform::Data());
    case Type::Date:
      return platform::Value(platform::Date());
    case Type::Array:
      return platform::Value(platform::Value::Array());
    case Type::Dictionary:
      return platform::Value(platform::Value::Dictionary());
  }
  // Reached when no case matches, so the answer falls back to null.
  return platform::Value();
}

}  // namespace

platform::Value& setObjectWithType(platform::Value::Dictionary& dictionary, std::string_view key,
                                   platform::Value::Type type) {
  // first->second is the value inside the map, so writes through the reference change the entry.
  return dictionary.insert_or_assign(std::string(key), emptyValue(type)).first->second;
}

platform::Value& objectForKey(platform::Value::Dictionary& dictionary, std::string_view key,
                              platform::Value::Type type) {
  // A type mismatch counts as absent: asking for an Array where a String sits drops the string.
  if (const auto it = dictionary.find(key); it != dictionary.end() && it->second.type() == type) {
    return it->second;
  }
  return setObjectWithType(dictionary, key, type);
}

}  // namespace tidora
