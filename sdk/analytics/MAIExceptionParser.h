// The short text of an exception hit: the exception's name and the symbols of its call stack.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Exception.h"

namespace tidora {

class MAIExceptionParser {
 public:
  MAIExceptionParser() = delete;

  // The symbol of one call-stack line ("frame image address symbol + offset"), or nullopt for a
  // line of fewer than four columns or one of the raising machinery. A method symbol of two
  // words ("-[Class selector]") keeps both.
  static std::optional<std::string> symbolFromStackFrame(std::string_view line);
  // The name, then "\nTrace:" and one "\n<symbol>" per frame from the third on; cut to
  // `maxLength` characters (UTF-16 units, as the service counts them) when that is not 0.
  static std::string exceptionDescription(const platform::Exception& exception, size_t maxLength);
};

}  // namespace tidora
