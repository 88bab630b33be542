// Reads and joins of dictionaries (std::map, including platform::Value::Dictionary): an entry or
// a default, whether a key is present, copying every entry into another dictionary, and the
// entries turned into one text (the statistics records are joined into query strings this way).
// Safe on any thread for dictionaries no other thread is changing.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "publish/ZNCommon/Extensions/ZNBlockSupport.h"

namespace tidora {

// The entry stored under `key`, or `fallback` when there is none. A nil key (an empty optional
// or a null pointer, for maps keyed so) gives the fallback.
template <typename K, typename V, typename C, typename A, typename Key>
V objectForKey(const std::map<K, V, C, A>& dictionary, const Key& key,
               std::type_identity_t<V> fallback) {
  if (zn_detail::isNil(key)) return fallback;
  const auto it = dictionary.find(key);
  return it == dictionary.end() ? fallback : it->second;
}

// Whether an entry is stored under `key` (a null Value stored there counts); false for a nil key.
template <typename K, typename V, typename C, typename A, typename Key>
bool containsKey(const std::map<K, V, C, A>& dictionary, const Key& key) {
  if (zn_detail::isNil(key)) return false;
  return dictionary.find(key) != dictionary.end();
}

// Stores every entry of `dictionary` into `target`, overwriting entries with the same keys.
// Nothing when `target` is null or is `dictionary` itself.
template <typename K, typename V, typename C, typename A>
void copyToDictionary(const std::map<K, V, C, A>& dictionary, std::map<K, V, C, A>* target) {
  if (!target || target == &dictionary) return;
  for (const auto& [key, value] : dictionary) (*target)[key] = value;
}

// Visits the entries in key order and asks `converter` (key, value) for a text, a string or an
// optional string where nil is possible. A text, or a nil text when `ignoreNull` is false, first
// adds `separator` when the result is not empty so far, then the text itself (a nil text adds
// nothing). So an entry whose text is empty is followed by no separator when it comes first.
// nullopt for a nil converter; "" when nothing was added.
template <typename K, typename V, typename C, typename A, typename Converter>
std::optional<std::string> joinBy(const std::map<K, V, C, A>& dictionary,
                                  std::string_view separator, const Converter& converter,
                                  bool ignoreNull) {
  if (zn_detail::isNilBlock(converter)) return std::nullopt;
  std::string text;
  for (const auto& [key, value] : dictionary) {
    const auto part = converter(key, value);
    const bool nil = zn_detail::isNil(part);
    if (nil && ignoreNull) continue;
    if (!text.empty()) text += separator;
    if (!nil) text += zn_detail::describe(zn_detail::unwrap(part));
  }
  return text;
}

// joinBy with ignoreNull false.
template <typename K, typename V, typename C, typename A, typename Converter>
std::optional<std::string> joinBy(const std::map<K, V, C, A>& dictionary,
                                  std::string_view separator, const Converter& converter) {
  return joinBy(dictionary, separator, converter, false);
}

}  // namespace tidora
