/*
 * Turns arrays of values into other shapes: a flattened or filtered array, a capped text, or
 * entries in a dictionary. Each function walks its input once, in order, and leaves it unchanged.
 * The callbacks decide what is kept, and an empty converter or key callback ends the call before
 * the walk.
 */
#include <algorithm>

#include "platform/foundation/ValueDescription.h"
#include "publish/QVStat/NSArray+QVStat.h"

namespace tidora {

platform::Value::Array qvStat_selectAllUsingConverter(
    const platform::Value::Array& array,
    const std::function<platform::Value(const platform::Value&)>& converter) {
  platform::Value::Array selected;
  if (!converter) return selected;
  for (const platform::Value& element : array) {
    const platform::Value result = converter(element);
    // Flattens one level only: an array inside `items` is added as a single element, and an empty
    // result array adds nothing.
    if (const auto* items = result.arrayPtr()) {
      selected.insert(selected.end(), items->begin(), items->end());
    }
  }
  return selected;
}

platform::Value::Array qvStat_selectUsingConverter(
    const platform::Value::Array& array,
    const std::function<std::optional<platform::Value>(const platform::Value&)>& converter) {
  platform::Value::Array selected;
  if (!converter) return selected;
  for (const platform::Value& element : array) {
    if (auto result = converter(element)) selected.push_back(std::move(*result));
  }
  return selected;
}

std::string qvStat_joinBy(const platform::Value::Array& array, std::string_view separator,
                          int64_t maxCount, std::optional<std::string_view> postfix) {
  // The clamp to 0 must come before the cast: -1 cast to size_t would be huge, and the cap would
  // vanish.
  const size_t count = std::min(array.size(), static_cast<size_t>(std::max<int64_t>(maxCount, 0)));
  std::string joined;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) joined += separator;
    joined += platform::description(array[i]);
  }
  if (count < array.size() && postfix) joined += *postfix;
  return joined;
}

void qvStat_fillDictionary(
    const platform::Value::Array& array, platform::Value::Dictionary* target,
    const std::function<std::optional<std::string>(const platform::Value&)>& keyOf,
    const std::function<std::optional<platform::Value>(const platform::Value&)>& valueOf) {
  if (target == nullptr || !keyOf) return;
  for (const platform::Value& element : array) {
    const std::optional<std::string> key = keyOf(element);
    // Without a key, `valueOf` is not called.
    if (!key) continue;
    (*target)[*key] = valueOf ? valueOf(element).value_or(platform::Value()) : element;
  }
}

}  // namespace tidora
