#include <cstdint>

#include "platform/foundation/ValueDescription.h"
#include "publish/QVStat/NSDictionary+QVStat.h"
#include "publish/QVStat/NSDictionary+QVStatV5.h"
#include "publish/QVStat/NSString+QVStat.h"

namespace tidora {

namespace {

std::string valueText(const platform::Value& value) {
  if (const auto date = value.asDate()) {
    return std::to_string(static_cast<int64_t>(date->secondsSince1970) * 1000);
  }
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
