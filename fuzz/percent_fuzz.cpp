// Percent decoding of URL parts, and its inverse: whatever decodes must encode to a text that
// decodes to the same bytes, with any set of characters left plain.
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/Strings.h"

using tidora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = tidora::fuzz::textOf(data, size);
  const auto decoded = platform::percentDecode(text);
  if (!decoded) return 0;
  check(platform::isValidUtf8(*decoded));
  for (const auto& allowed : {platform::AsciiSet(), platform::AsciiSet::urlQueryAllowed()}) {
    const auto again = platform::percentDecode(platform::percentEncode(*decoded, allowed));
    check(again.has_value() && *again == *decoded);
  }
  return 0;
}
