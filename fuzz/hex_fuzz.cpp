// Hex decoding (digests, device tokens, the statistics session): whatever decodes is the text
// in lower case.
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/DataCodec.h"
#include "platform/foundation/Strings.h"

using tidora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = tidora::fuzz::textOf(data, size);
  const auto decoded = platform::hexDecode(text);
  if (!decoded) return 0;
  check(decoded->size() * 2 == text.size());
  check(platform::hexEncode(*decoded) == platform::toLower(text));
  return 0;
}
