// Query operations on arrays (std::vector): filter, project, flatten, make distinct, pick the
// smallest or largest, index, turn into dictionaries, groups and sets, and join into text. The
// table-cell kit, the reminder plans, the hot update and the remote switches filter and group
// their lists with them in one call.
//
// Blocks, nil blocks and nil answers are read as ZNBlockSupport.h says. Elements are visited in
// index order, 0 first, each block call at most once per element unless an operation says
// otherwise. Every result is a new container; nothing here changes the array it reads. Pure
// functions of their arguments: safe on any thread for arrays no other thread is changing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/foundation/NumberParsing.h"
#include "publish/ZNCommon/Extensions/NSMutableSet+ZNExtension.h"
#include "publish/ZNCommon/Extensions/ZNBlockSupport.h"

namespace tidora {

// --- Filtering and projection ----------------------------------------------------------------

// The elements for which `condition` is true, in order. A nil condition answers the array as it
// is.
template <typename T, typename Condition>
std::vector<T> whereUsingCondition(const std::vector<T>& array, const Condition& condition) {
  if (zn_detail::isNilBlock(condition)) return array;
  std::vector<T> result;
  for (const T& element : array) {
    if (condition(element)) result.push_back(element);
  }
  return result;
}

// The first element for which `condition` is true; missing when none is or the condition is nil.
template <typename T, typename Condition>
zn_detail::Nullable<T> firstUsingCondition(const std::vector<T>& array,
                                           const Condition& condition) {
  if (zn_detail::isNilBlock(condition)) return {};
  for (const T& element : array) {
    if (condition(element)) return element;
  }
  return {};
}

// The number of elements for which `condition` is true; 0 for a nil condition.
template <typename T, typename Condition>
int countUsingCondition(const std::vector<T>& array, const Condition& condition) {
  if (zn_detail::isNilBlock(condition)) return 0;
  int count = 0;
  for (const T& element : array) {
    if (condition(element)) ++count;
  }
  return count;
}

// The converter's answers for the elements for which `condition` is true (every element when the
// condition is nil), in order, leaving out nil answers. Empty for a nil converter.
template <typename T, typename Converter, typename Condition>
auto selectUsingConverter(const std::vector<T>& array, const Converter& converter,
                          const Condition& condition) {
  using Result = zn_detail::UnwrappedT<zn_detail::ResultOf<Converter, T>>;
  std::vector<Result> result;
  if (zn_detail::isNilBlock(converter)) return result;
  const bool everyElement = zn_detail::isNilBlock(condition);
  for (const T& element : array) {
    if (!everyElement && !condition(element)) continue;
    auto converted = converter(element);
    if (!zn_detail::isNil(converted)) result.push_back(zn_detail::unwrap(std::move(converted)));
  }
  return result;
}

// selectUsingConverter of every element.
template <typename T, typename Converter>
auto selectUsingConverter(const std::vector<T>& array, const Converter& converter) {
  return selectUsingConverter(array, converter, std::function<bool(const T&)>());
}

namespace zn_detail {

// The element type of a flattening map's result: a converter answering Values gives Values, one
// answering vectors gives their elements.
template <typename Answer>
struct FlattenedElement {
  using type = typename Answer::value_type;
};
template <>
struct FlattenedElement<platform::Value> {
  using type = platform::Value;
};

}  // namespace zn_detail

// The elements of every array the converter answers for the elements for which `condition` is
// true, in order: a flattening map. An answer that is not an array (a nil answer, a Value that
// is not an array) adds nothing. Empty for a nil converter or a nil condition.
template <typename T, typename Converter, typename Condition>
auto selectAllUsingConverter(const std::vector<T>& array, const Converter& converter,
                             const Condition& condition) {
  using Answer = zn_detail::UnwrappedT<zn_detail::ResultOf<Converter, T>>;
  std::vector<typename zn_detail::FlattenedElement<Answer>::type> result;
  if (zn_detail::isNilBlock(converter) || zn_detail::isNilBlock(condition)) return result;
  for (const T& element : array) {
    if (!condition(element)) continue;
    const auto converted = converter(element);
    if (zn_detail::isNil(converted)) continue;
    const auto& answer = zn_detail::unwrap(converted);
    if constexpr (std::is_same_v<Answer, platform::Value>) {
      if (const auto* items = answer.arrayPtr()) {
        result.insert(result.end(), items->begin(), items->end());
      }
    } else {
      result.insert(result.end(), answer.begin(), answer.end());
    }
  }
  return result;
}

// selectAllUsingConverter with a condition that is always true.
template <typename T, typename Converter>
auto selectAllUsingConverter(const std::vector<T>& array, const Converter& converter) {
  return selectAllUsingConverter(array, converter, [](const T&) { return true; });
}

namespace zn_detail {

// The keys already seen by a distinct pass: a std::set for ordered keys, a list compared with ==
// for keys without an order (Values).
template <typename Key>
class SeenKeys {
 public:
  bool tryAdd(const Key& key) {
    if constexpr (requires(const Key& a, const Key& b) { a < b; }) {
      return tryAddObject(ordered_, key);
    } else {
      if (isNil(key)) return false;
      for (const Key& seen : list_) {
        if (seen == key) return false;
      }
      list_.push_back(key);
      return true;
    }
  }

 private:
  std::set<Key> ordered_;
  std::vector<Key> list_;
};

}  // namespace zn_detail

// The elements whose key has not been seen before, in order (the first occurrence wins); an
// element whose key is nil is left out. A nil key selector answers the array as it is.
template <typename T, typename KeySelector>
std::vector<T> distinctUsingKeySelector(const std::vector<T>& array,
                                        const KeySelector& keySelector) {
  if (zn_detail::isNilBlock(keySelector)) return array;
  zn_detail::SeenKeys<zn_detail::ResultOf<KeySelector, T>> seen;
  std::vector<T> result;
  for (const T& element : array) {
    if (seen.tryAdd(keySelector(element))) result.push_back(element);
  }
  return result;
}

// distinctUsingKeySelector with each element as its own key (equal elements are the same key).
template <typename T>
std::vector<T> distinct(const std::vector<T>& array) {
  return distinctUsingKeySelector(array, [](const T& element) { return element; });
}

// selectUsingConverter followed by distinctUsingKeySelector on its result.
template <typename T, typename Converter, typename KeySelector>
auto selectUsingConverterDistinctKeySelector(const std::vector<T>& array,
                                             const Converter& converter,
                                             const KeySelector& keySelector) {
  return distinctUsingKeySelector(selectUsingConverter(array, converter), keySelector);
}

// --- Ordering and extremes -------------------------------------------------------------------

// The first `n` elements in comparator order, smallest first: min(n, size) rounds, each scanning
// the elements not yet taken from index 0 and keeping a pick that a later element replaces when
// comparator(candidate, pick) is 0 or less; so among equal elements the later one comes first.
// Empty for n < 1. The comparator answers an int (negative, 0, positive) and must not be nil
// when two or more elements are compared (a nil comparator then answers empty). Costs n × size
// comparator calls.
template <typename T, typename Comparator>
std::vector<T> topUsingComparator(const std::vector<T>& array, int n,
                                  const Comparator& comparator) {
  std::vector<T> result;
  if (n < 1) return result;
  const size_t rounds = std::min(static_cast<size_t>(n), array.size());
  if (rounds > 0 && array.size() > 1 && zn_detail::isNilBlock(comparator)) return result;
  std::vector<bool> taken(array.size(), false);
  result.reserve(rounds);
  for (size_t round = 0; round < rounds; ++round) {
    size_t pick = array.size();
    for (size_t i = 0; i < array.size(); ++i) {
      if (taken[i]) continue;
      if (pick == array.size() || comparator(array[i], array[pick]) <= 0) pick = i;
    }
    taken[pick] = true;
    result.push_back(array[pick]);
  }
  return result;
}

// topUsingComparator over whereUsingCondition(array, condition).
template <typename T, typename Comparator, typename Condition>
std::vector<T> topUsingComparator(const std::vector<T>& array, int n, const Comparator& comparator,
                                  const Condition& condition) {
  return topUsingComparator(whereUsingCondition(array, condition), n, comparator);
}

// The winner of one pass: the pick starts as element 0 and element i replaces it only when
// comparer(element i, pick) answers exactly 1, so ties (and any other positive answer) keep the
// earlier element. Missing for an empty array or a nil comparer.
template <typename T, typename Comparer>
zn_detail::Nullable<T> maxUsingComparer(const std::vector<T>& array, const Comparer& comparer) {
  if (array.empty() || zn_detail::isNilBlock(comparer)) return {};
  size_t pick = 0;
  for (size_t i = 1; i < array.size(); ++i) {
    if (comparer(array[i], array[pick]) == 1) pick = i;
  }
  return array[pick];
}

// The same pass, replacing the pick only when the comparer answers exactly -1.
template <typename T, typename Comparer>
zn_detail::Nullable<T> minUsingComparer(const std::vector<T>& array, const Comparer& comparer) {
  if (array.empty() || zn_detail::isNilBlock(comparer)) return {};
  size_t pick = 0;
  for (size_t i = 1; i < array.size(); ++i) {
    if (comparer(array[i], array[pick]) == -1) pick = i;
  }
  return array[pick];
}

// --- Dictionaries and sets -------------------------------------------------------------------

// For each element with a non-nil key, stores the value selector's answer (the null object for
// nil) under the key, overwriting: a later element with the same key wins. Nothing happens when
// `dictionary` is null or either block is nil.
template <typename T, typename Map, typename KeySelector, typename ValueSelector>
void fillDictionary(const std::vector<T>& array, Map* dictionary, const KeySelector& keySelector,
                    const ValueSelector& valueSelector) {
  if (!dictionary || zn_detail::isNilBlock(keySelector) || zn_detail::isNilBlock(valueSelector)) {
    return;
  }
  using Key = typename Map::key_type;
  using Mapped = typename Map::mapped_type;
  for (const T& element : array) {
    auto key = keySelector(element);
    if (zn_detail::isNil(key)) continue;
    (*dictionary)[Key(zn_detail::unwrap(std::move(key)))] =
        zn_detail::storedAs<Mapped>(valueSelector(element));
  }
}

// fillDictionary with each element as its value.
template <typename T, typename Map, typename KeySelector>
void fillDictionary(const std::vector<T>& array, Map* dictionary, const KeySelector& keySelector) {
  fillDictionary(array, dictionary, keySelector, [](const T& element) { return element; });
}

// A new map filled by fillDictionary: keys are the key selector's answers, values the value
// selector's (a Value where it answers an optional Value). Empty when either block is nil.
template <typename T, typename KeySelector, typename ValueSelector>
auto toDictionaryUsingKeySelector(const std::vector<T>& array, const KeySelector& keySelector,
                                  const ValueSelector& valueSelector) {
  using Key = zn_detail::UnwrappedT<zn_detail::ResultOf<KeySelector, T>>;
  using Mapped = zn_detail::Stored<zn_detail::ResultOf<ValueSelector, T>>;
  std::map<Key, Mapped, std::less<>> result;
  fillDictionary(array, &result, keySelector, valueSelector);
  return result;
}

// toDictionaryUsingKeySelector with each element as its value.
template <typename T, typename KeySelector>
auto toDictionaryUsingKeySelector(const std::vector<T>& array, const KeySelector& keySelector) {
  return toDictionaryUsingKeySelector(array, keySelector, [](const T& element) { return element; });
}

namespace zn_detail {

// Appends `value` to the group held in `slot`: a vector receives it; a Value that is not an
// array is replaced by a new array first (the original replaced any object that was not a
// mutable array).
template <typename Slot, typename V>
void appendToGroup(Slot& slot, V&& value) {
  if constexpr (std::is_same_v<Slot, platform::Value>) {
    if (!slot.isArray()) slot = platform::Value::Array{};
    slot.append(storedAs<platform::Value>(std::forward<V>(value)));
  } else {
    slot.push_back(storedAs<typename Slot::value_type>(std::forward<V>(value)));
  }
}

}  // namespace zn_detail

// For each element with a non-nil key, appends the value selector's answer (the null object for
// nil) to the group stored under the key, creating the group when the key has none; groups keep
// the array's order. Elements with a nil key are skipped. `Map` maps keys to vectors, or is a
// Value dictionary whose entries become Value arrays. Nothing happens when `dictionary` is null
// or either block is nil.
template <typename T, typename Map, typename KeySelector, typename ValueSelector>
void groupFillDictionary(const std::vector<T>& array, Map* dictionary,
                         const KeySelector& keySelector, const ValueSelector& valueSelector) {
  if (!dictionary || zn_detail::isNilBlock(keySelector) || zn_detail::isNilBlock(valueSelector)) {
    return;
  }
  using Key = typename Map::key_type;
  for (const T& element : array) {
    auto key = keySelector(element);
    if (zn_detail::isNil(key)) continue;
    zn_detail::appendToGroup((*dictionary)[Key(zn_detail::unwrap(std::move(key)))],
                             valueSelector(element));
  }
}

// groupFillDictionary with each element as its value.
template <typename T, typename Map, typename KeySelector>
void groupFillDictionary(const std::vector<T>& array, Map* dictionary,
                         const KeySelector& keySelector) {
  groupFillDictionary(array, dictionary, keySelector, [](const T& element) { return element; });
}

// A new map of groups filled by groupFillDictionary. Empty when either block is nil.
template <typename T, typename KeySelector, typename ValueSelector>
auto groupUsingKeySelector(const std::vector<T>& array, const KeySelector& keySelector,
                           const ValueSelector& valueSelector) {
  using Key = zn_detail::UnwrappedT<zn_detail::ResultOf<KeySelector, T>>;
  using Mapped = zn_detail::Stored<zn_detail::ResultOf<ValueSelector, T>>;
  std::map<Key, std::vector<Mapped>, std::less<>> result;
  groupFillDictionary(array, &result, keySelector, valueSelector);
  return result;
}

// groupUsingKeySelector with each element as its value.
template <typename T, typename KeySelector>
auto groupUsingKeySelector(const std::vector<T>& array, const KeySelector& keySelector) {
  return groupUsingKeySelector(array, keySelector, [](const T& element) { return element; });
}

// Counts the elements per key: the entry under each element's key becomes the old count plus 1
// (a missing entry counts 0). A nil key is counted too, under the null key: the map's keys must
// be able to hold it (an optional or a pointer) when the key selector can answer nil. An int
// entry counts on; a Value entry is read as the int its description holds (so "4" and 4.9 read
// as 4) and becomes an integer. Nothing happens when `dictionary` is null or the block is nil.
template <typename T, typename Map, typename KeySelector>
void groupCountFillDictionary(const std::vector<T>& array, Map* dictionary,
                              const KeySelector& keySelector) {
  if (!dictionary || zn_detail::isNilBlock(keySelector)) return;
  using Key = typename Map::key_type;
  using Mapped = typename Map::mapped_type;
  using Answer = zn_detail::ResultOf<KeySelector, T>;
  constexpr bool kAnswerMayBeNil =
      zn_detail::IsOptional<Answer>::value || zn_detail::kIsPointerLike<Answer>;
  constexpr bool kKeyHoldsNull =
      zn_detail::IsOptional<Key>::value || zn_detail::kIsPointerLike<Key>;
  static_assert(!kAnswerMayBeNil || kKeyHoldsNull,
                "a key selector that can answer nil needs keys that can hold the null key");
  for (const T& element : array) {
    auto answer = keySelector(element);
    Key key = zn_detail::storedAs<Key>(std::move(answer));
    Mapped& entry = (*dictionary)[key];
    int64_t old = 0;
    if constexpr (std::is_same_v<Mapped, platform::Value>) {
      old = platform::intValue(platform::description(entry));
    } else {
      old = static_cast<int64_t>(entry);
    }
    // The original counted in an int, which wraps past its largest value.
    entry = Mapped(static_cast<int>(static_cast<uint32_t>(old + 1)));
  }
}

// A new map of counts filled by groupCountFillDictionary; keyed by optional keys (nullopt is the
// null key) when the key selector can answer nil.
template <typename T, typename KeySelector>
auto groupCountUsingKeySelector(const std::vector<T>& array, const KeySelector& keySelector) {
  using Answer = zn_detail::ResultOf<KeySelector, T>;
  std::map<Answer, int, std::less<>> result;
  groupCountFillDictionary(array, &result, keySelector);
  return result;
}

// Adds every element to `set`; nothing for a null set.
template <typename T>
void fillSet(const std::vector<T>& array, std::set<T>* set) {
  if (!set) return;
  set->insert(array.begin(), array.end());
}

// A new set of the elements.
template <typename T>
std::set<T> toSet(const std::vector<T>& array) {
  std::set<T> result;
  fillSet(array, &result);
  return result;
}

// Adds each non-nil answer of `selector` to `set`; nothing when the set is null or the block nil.
template <typename T, typename S, typename Selector>
void fillSet(const std::vector<T>& array, std::set<S>* set, const Selector& selector) {
  if (!set || zn_detail::isNilBlock(selector)) return;
  for (const T& element : array) {
    auto answer = selector(element);
    if (!zn_detail::isNil(answer)) set->insert(S(zn_detail::unwrap(std::move(answer))));
  }
}

// A new set filled by fillSet with `selector`.
template <typename T, typename Selector>
auto toSetUsingSelector(const std::vector<T>& array, const Selector& selector) {
  std::set<zn_detail::UnwrappedT<zn_detail::ResultOf<Selector, T>>> result;
  fillSet(array, &result, selector);
  return result;
}

// --- Indexing --------------------------------------------------------------------------------

// The element at `index`; missing when the index is not below the size.
template <typename T>
zn_detail::Nullable<T> objectAtIndexWithCheck(const std::vector<T>& array, size_t index) {
  if (index >= array.size()) return {};
  return array[index];
}

// The elements of the range {location, length}, clipped to the array: a negative location is
// added to the length (a negative sum counts as 0) and becomes 0; a range past the end is cut at
// the end; a length of 0 or less gives an empty result. So {8, 5} over ten elements gives 8 and
// 9, {12, 2} nothing and {-2, 5} the elements 0 to 2.
template <typename T>
std::vector<T> objectsForRange(const std::vector<T>& array, int64_t location, int64_t length) {
  if (location < 0) {
    length = location + length < 0 ? 0 : location + length;
    location = 0;
  }
  const auto count = static_cast<int64_t>(array.size());
  if (location > count) return {};
  if (length > count - location) length = count - location;
  if (length <= 0) return {};
  return std::vector<T>(array.begin() + location, array.begin() + location + length);
}

// The n-th element (from 0) among those for which `condition` is true; missing when there are
// fewer or the condition is nil.
template <typename T, typename Condition>
zn_detail::Nullable<T> objectAtIndex(const std::vector<T>& array, size_t n,
                                     const Condition& condition) {
  if (zn_detail::isNilBlock(condition)) return {};
  for (const T& element : array) {
    if (!condition(element)) continue;
    if (n == 0) return element;
    --n;
  }
  return {};
}

// The position of `object` among the elements for which `condition` is true: the scan stops at
// the first element equal to `object` and answers how many elements before it met the condition
// (the found element itself is not tested). -1 when no element is equal, the array is empty or
// the condition is nil.
template <typename T, typename Condition>
int indexOfObject(const std::vector<T>& array, const T& object, const Condition& condition) {
  if (zn_detail::isNilBlock(condition)) return -1;
  int matching = 0;
  for (const T& element : array) {
    if (element == object) return matching;
    if (condition(element)) ++matching;
  }
  return -1;
}

// --- Joining ---------------------------------------------------------------------------------

// The descriptions of the first min(size, maxCount) elements (maxCount read as unsigned, so a
// negative count takes every element), with `separator` before each appended element after the
// first; then `postfix` once when elements were left out. A nil element (an empty optional or a
// null pointer) is skipped, separator and all, when `ignoreNull` is true, and prints "(null)"
// otherwise. "" for an empty array.
template <typename T>
std::string joinBy(const std::vector<T>& array, std::string_view separator, bool ignoreNull,
                   int maxCount, std::string_view postfix) {
  std::string text;
  const size_t taken = std::min(array.size(), static_cast<size_t>(static_cast<uint32_t>(maxCount)));
  bool first = true;
  for (size_t i = 0; i < taken; ++i) {
    if (ignoreNull && zn_detail::isNil(array[i])) continue;
    if (!first) text += separator;
    text += zn_detail::describe(array[i]);
    first = false;
  }
  if (taken < array.size()) text += postfix;
  return text;
}

// joinBy with every element and no postfix.
template <typename T>
std::string joinBy(const std::vector<T>& array, std::string_view separator, bool ignoreNull) {
  return joinBy(array, separator, ignoreNull, 0x7FFFFFFF, {});
}

// joinBy(array, separator, false).
template <typename T>
std::string joinBy(const std::vector<T>& array, std::string_view separator) {
  return joinBy(array, separator, false);
}

}  // namespace tidora
