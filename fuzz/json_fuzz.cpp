// The JSON reader on any text (server replies, remote configuration), and the writer on what it
// read: the writer's text must read back as the same value.
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/Json.h"

using tidora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  const auto value = platform::parseJson(tidora::fuzz::textOf(data, size), &error);
  if (!value) {
    check(!error.empty());
    return 0;
  }
  for (const bool pretty : {false, true}) {
    const auto again = platform::parseJson(platform::toJson(*value, pretty));
    check(again.has_value() && *again == *value);
  }
  return 0;
}
