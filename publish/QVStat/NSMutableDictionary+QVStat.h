// Per-key containers of the statistics library's caches: a dictionary entry made on first use.
#pragma once

#include <string_view>

#include "platform/foundation/Value.h"

namespace tidora {

// Stores a new empty value of `type` (false, 0, 0.0, "", empty data, the 1970 date, empty array
// or dictionary, or null) under `key`, replacing what was there, and returns it. The pointer
// stays valid until the entry is removed.
platform::Value* qvStat_setObjectWithType(platform::Value::Dictionary& dictionary,
                                          std::string_view key, platform::Value::Type type);

// The value under `key` when it is of `type`; else a new empty one of `type` stored in its place.
platform::Value* qvStat_objectForKey(platform::Value::Dictionary& dictionary, std::string_view key,
                                     platform::Value::Type type);

}  // namespace tidora
