// Date helpers of the statistics library: the "has this much time passed" gate of the upload and
// the record cache, and the UTC day a record counts under.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Date.h"

namespace tidora {

// When `last` is empty or at least `seconds` have passed since it (by platform::Clock), stores
// now in it and returns true; else returns false and leaves it. Safe on any thread for a `last`
// the caller does not share.
bool qvStat_passed(std::optional<platform::Date>& last, double seconds);

// The time from `date` to now in days, with fraction (negative for a future date).
double qvStat_daysSinceFrom(platform::Date date);

// The start of the UTC day holding `date`: its whole seconds since the distant past (fraction
// dropped) rounded down to a multiple of 86400, counted from the distant past again.
platform::Date qvStat_selectDate(platform::Date date);

// `date` written with `pattern` in the device's time zone; nullopt when there is no pattern, ""
// when the pattern holds a letter the formatter does not know.
std::optional<std::string> qvStat_toStringWithFormat(platform::Date date,
                                                     std::optional<std::string_view> pattern);

}  // namespace tidora
