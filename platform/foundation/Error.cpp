/*
 * Puts an Error into words: domain and code, then userInfo unless it is null; an absent Error
 * reads "(null)".
 */
#include "platform/foundation/Error.h"

#include <fmt/format.h>

#include "platform/foundation/ValueDescription.h"

namespace platform {

std::string Error::description() const {
  std::string text = fmt::format("Error Domain={} Code={}", domain, code);
  // Qualified because the member description() hides the free functions of that name.
  if (!userInfo.isNull()) text += " UserInfo=" + platform::description(userInfo);
  return text;
}

std::string description(const std::optional<Error>& error) {
  return error ? error->description() : "(null)";
}

}  // namespace platform
