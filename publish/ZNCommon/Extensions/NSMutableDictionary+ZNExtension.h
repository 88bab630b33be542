// An entry of a wanted kind, made on demand: the table-cell kit keeps one list of listeners per
// event name and creates the list the first time a name is used. Safe on any thread for a
// dictionary no other thread is using.
#pragma once

#include <map>
#include <memory>
#include <string_view>

#include "platform/foundation/Value.h"

namespace tidora {

// Stores a new T (made with its default constructor) under `key`, replacing whatever was there,
// and answers it; the dictionary shares ownership with the caller.
template <typename T, typename K, typename B, typename C, typename A, typename Key>
std::shared_ptr<T> setObjectWithType(std::map<K, std::shared_ptr<B>, C, A>& dictionary,
                                     const Key& key) {
  auto object = std::make_shared<T>();
  dictionary.insert_or_assign(K(key), object);
  return object;
}

// The object stored under `key` when it is a T (or derives from one); otherwise
// setObjectWithType<T>: a new T replaces whatever was stored (an object of another kind, or
// nothing).
template <typename T, typename K, typename B, typename C, typename A, typename Key>
std::shared_ptr<T> objectForKey(std::map<K, std::shared_ptr<B>, C, A>& dictionary, const Key& key) {
  if (const auto it = dictionary.find(key); it != dictionary.end()) {
    if (auto object = std::dynamic_pointer_cast<T>(it->second)) return object;
  }
  return setObjectWithType<T>(dictionary, key);
}

// The same over a Value dictionary: a new empty value of `type` (an empty array, an empty
// dictionary, "", 0, false, empty data, the 1970 date, null) stored under `key`. The reference
// stays valid until the entry is replaced or removed.
platform::Value& setObjectWithType(platform::Value::Dictionary& dictionary, std::string_view key,
                                   platform::Value::Type type);

// The entry under `key` when it is of `type`; otherwise setObjectWithType with that type.
platform::Value& objectForKey(platform::Value::Dictionary& dictionary, std::string_view key,
                              platform::Value::Type type);

}  // namespace tidora
