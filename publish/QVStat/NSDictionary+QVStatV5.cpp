#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/foundation/ValueDescription.h"
#include "publish/QVStat/NSDictionary+QVStat.h"
#include "publish/QVStat/NSDictionary+QVStatV5.h"
#include "publish/QVStat/NSString+QVStat.h"

namespace tidora {

namespace {

// Whole seconds times 1000. A stored record may hold any date among its values, and a damaged
// file one far beyond what 64-bit milliseconds hold: such a date is written at the nearest end
// of that range (one that is not a number as 0), so the line still carries an integer ending in
// 000 as the server reads it.
std::string millisecondsText(double seconds) {
  constexpr int64_t kMostSeconds = std::numeric_limits<int64_t>::max() / 1000;
  // The nearest double above kMostSeconds; every whole double below it times 1000 fits.
  constexpr double kTooMany = 9223372036854776.0;
  if (std::isnan(seconds)) return "0";
  const double whole = std::trunc(seconds);
  if (whole >= kTooMany) return std::to_string(kMostSeconds * 1000);
  if (whole <= -kTooMany) return std::to_string(-kMostSeconds * 1000);
  return std::to_string(static_cast<int64_t>(whole) * 1000);
}

std::string valueText(const platform::Value& value) {
  if (const auto date = value.asDate()) return millisecondsText(date->secondsSince1970);
  return platform::description(value);
}

}  // namespace

std::string qvStat_v5Join(const platform::Value::Dictionary& record) {
  return qvStat_joinBy(record, "&",
                       [](const std::string& key, const platform::Value& value) {
                         return std::optional<std::string>(qvStat_urlEncode(key) + "=" +
                                                           qvStat_urlEncode(valueText(value)));
                       })
      .value_or("");
}

}  // namespace tidora
