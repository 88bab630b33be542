// The record text of the statistics protocol: a record's fields as "key=value" pairs joined by
// "&", keys and values percent-escaped, dates in whole milliseconds since 1970.
#pragma once

#include <string>

#include "platform/foundation/Value.h"

namespace tidora {

// The fields of `record` in key order as escaped "key=value" pairs joined by "&". A date is
// written as its whole seconds since 1970 (fraction dropped) times 1000; any other value as its
// description. "" for an empty record. Safe on any thread.
std::string qvStat_v5Join(const platform::Value::Dictionary& record);

}  // namespace tidora
