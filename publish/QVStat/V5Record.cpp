/*
 * Builds a record by copying the prototype's entries first and writing name and time second, so
 * whatever the prototype held under those two keys is replaced.
 */
#include "publish/QVStat/V5Record.h"

#include "platform/foundation/Clock.h"

namespace tidora {

V5Record::V5Record(const QVStatV5Record* prototype, const std::string& recordName,
                   std::optional<platform::Date> time)
    : QVStatV5Record(prototype ? prototype->toDictionary() : platform::Value::Dictionary{}) {
  auto& dict = toDictionary();
  dict[kQVStatV5RecordNameKey] = recordName;
  dict[kQVStatV5RecordTimeKey] = time.value_or(platform::Clock::now());
}

std::shared_ptr<V5Record> V5Record::fromDictionary(const platform::Value::Dictionary& dict) {
  return std::make_shared<V5Record>(dict);
}

}  // namespace tidora
