// Array helpers of the statistics library: mapping records, joining them into a text with a
// cap, and indexing them by key.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace tidora {

// The concatenation of the converter's results that are arrays, in order; other results are
// skipped. Empty for an empty converter.
platform::Value::Array qvStat_selectAllUsingConverter(
    const platform::Value::Array& array,
    const std::function<platform::Value(const platform::Value&)>& converter);

// The converter's results in order, without the ones it leaves out. Empty for an empty converter.
platform::Value::Array qvStat_selectUsingConverter(
    const platform::Value::Array& array,
    const std::function<std::optional<platform::Value>(const platform::Value&)>& converter);

// "" for an empty array; else the descriptions of the first min(size, maxCount) elements with
// `separator` between them, followed by `postfix` when elements were left out and one is given.
std::string qvStat_joinBy(const platform::Value::Array& array, std::string_view separator,
                          int64_t maxCount = INT32_MAX,
                          std::optional<std::string_view> postfix = std::nullopt);

// For each element in order, when `keyOf` gives a key, sets `valueOf`'s result (null when it
// gives none) under it in `target`; later elements replace earlier ones. Nothing when `target`
// is null or `keyOf` is empty; an empty `valueOf` stores the element itself.
void qvStat_fillDictionary(
    const platform::Value::Array& array, platform::Value::Dictionary* target,
    const std::function<std::optional<std::string>(const platform::Value&)>& keyOf,
    const std::function<std::optional<platform::Value>(const platform::Value&)>& valueOf = {});

}  // namespace tidora
