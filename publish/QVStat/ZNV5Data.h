// One record of the oldest statistics uploads: a mutable dictionary of named values with the
// action name, the app version and the time of the action under fixed keys. ZNV5Util turns
// records into the lines of an upload.
#pragma once

#include <string>

#include "platform/foundation/Value.h"

namespace tidora {

class ZNV5Data {
 public:
  // An empty record.
  ZNV5Data() = default;
  // A copy of `values` with "actionname" set to `action`.
  ZNV5Data(std::string action, platform::Value::Dictionary values);

  // Stores `value` under `key` and answers what is then stored there. A null value removes the
  // key (a record line has no way to write "nothing") and answers null.
  platform::Value get(std::string key, platform::Value value);
  // Sets "actionname".
  void action(std::string name);
  // Sets "appversion".
  void appversion(std::string version);
  // Sets "actiontime" to the current time (platform::Clock) in whole seconds since 1970, as an
  // integer.
  void actiontime();

  const platform::Value::Dictionary& data() const { return data_; }
  void setData(platform::Value::Dictionary data) { data_ = std::move(data); }

 private:
  platform::Value::Dictionary data_;
};

}  // namespace tidora
