// Dictionary helpers of the statistics library: merging a record's fields and joining entries
// into one text, in the dictionary's key order.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace tidora {

// Turns one entry into its text; nullopt leaves the entry out.
using QVStatEntryConverter =
    std::function<std::optional<std::string>(const std::string& key, const platform::Value& value)>;

// Sets every entry of `dictionary` into `target` (a later value replaces an earlier one).
// Nothing when `target` is null or is `dictionary` itself.
void qvStat_copyToDictionary(const platform::Value::Dictionary& dictionary,
                             platform::Value::Dictionary* target);

// `dictionary` when `other` is empty; `other` when `dictionary` is empty; else a copy of
// `dictionary` with every entry of `other` set over it (the other's value wins).
platform::Value::Dictionary qvStat_combineDictionary(const platform::Value::Dictionary& dictionary,
                                                     const platform::Value::Dictionary& other);

// The converter's texts of the entries in key order, `separator` put in front of a text only when
// the result so far is not empty. nullopt for an empty converter. A text the converter leaves out
// is skipped whatever `ignoreNull` says: without it the old code would have stopped at an absent
// text, and a record must never be lost to one.
std::optional<std::string> qvStat_joinBy(const platform::Value::Dictionary& dictionary,
                                         std::string_view separator,
                                         const QVStatEntryConverter& converter,
                                         bool ignoreNull = false);

}  // namespace tidora
