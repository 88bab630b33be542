// A record of the older statistics generation: a QVStatV5Record whose "actionname" is the name
// exactly as given (a "#" and what follows it stay) and which carries no "actiondate". It lives
// in the same store, cache files and uploads as the live records.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"
#include "publish/QVStat/QVStatV5Record.h"

namespace tidora {

class V5Record : public QVStatV5Record {
 public:
  // An empty record: no name, no time.
  V5Record() = default;
  // A record over `dict` as read from a cache file; nothing is checked or added.
  explicit V5Record(platform::Value::Dictionary dict) : QVStatV5Record(std::move(dict)) {}
  // The entries of `prototype` (none when null), then "actionname" set to `recordName` as it is
  // and "actiontime" to `time` (now by platform::Clock when empty).
  V5Record(const QVStatV5Record* prototype, const std::string& recordName,
           std::optional<platform::Date> time = std::nullopt);

  // A new record over a copy of `dict`.
  static std::shared_ptr<V5Record> fromDictionary(const platform::Value::Dictionary& dict);
};

}  // namespace tidora
