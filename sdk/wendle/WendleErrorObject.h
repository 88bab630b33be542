// An error object as the SDK hands it around: a domain, a code and a readable description, the
// shape of the phone's error objects. Transport failures of the HTTP task and the last network
// error are these; WendleError is the record a session keeps of an error the app reports.
#pragma once

#include <cstdint>
#include <string>

#include "platform/foundation/Value.h"

namespace tidora {

struct WendleErrorObject {
  std::string domain;
  int64_t code = 0;
  std::string localizedDescription;
  platform::Value userInfo;

  friend bool operator==(const WendleErrorObject&, const WendleErrorObject&) = default;
};

}  // namespace tidora
