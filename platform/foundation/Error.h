// Why an operation failed, the way the phone's SDKs told their callers: a domain naming who
// failed, a code meaningful within that domain, and a dictionary of details. A plain value:
// copy it, compare it, hand it to a delegate or put it in a log line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/foundation/Value.h"

namespace platform {

struct Error {
  std::string domain;
  int64_t code = 0;
  // A dictionary, or null when there are no details.
  Value userInfo;

  Error() = default;
  Error(std::string domain, int64_t code, Value userInfo = {})
      : domain(std::move(domain)), code(code), userInfo(std::move(userInfo)) {}

  // "Error Domain=<domain> Code=<code> UserInfo=<userInfo's description>", the text the phone's
  // logs printed for "%@" (" UserInfo=..." only when there are details). Never fails.
  std::string description() const;

  friend bool operator==(const Error&, const Error&) = default;
};

// `error`'s description, or "(null)" for none, as "%@" printed a nil error.
std::string description(const std::optional<Error>& error);

}  // namespace platform
