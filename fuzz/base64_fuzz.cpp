// The Base64 decoders on any text: the platform's strict one in both alphabets (signatures,
// cached payloads, the statistics key exchange) and the lenient one of the client-information
// text. What decodes must encode back to a text that decodes to the same bytes.
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/DataCodec.h"
#include "publish/ZNCommon/Extensions/Base64.h"
#include "publish/ZNCommon/Extensions/NSData+Base64Support.h"
#include "publish/ZNCommon/Extensions/NSString+Base64.h"

using tidora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = tidora::fuzz::textOf(data, size);
  for (const auto alphabet :
       {platform::Base64Alphabet::Standard, platform::Base64Alphabet::WebSafe}) {
    const auto decoded = platform::base64Decode(text, alphabet);
    if (!decoded) continue;
    for (const bool padding : {true, false}) {
      const platform::Base64Options options{
          .alphabet = alphabet, .padding = padding, .lineLength = 76};
      const auto again =
          platform::base64Decode(platform::base64Encode(*decoded, options), alphabet);
      check(again.has_value() && *again == *decoded);
    }
  }
  if (const auto decoded = tidora::decodeFromBase64(text); decoded && !decoded->empty()) {
    const auto encoded = tidora::encodeToBase64(*decoded);
    check(encoded.has_value());
    const auto again = tidora::decodeFromBase64(*encoded);
    check(again.has_value() && *again == *decoded);
  }
  std::vector<uint8_t> out(tidora::Base64DecodedLength(text.size()));
  check(tidora::Base64DecodeBytes(std::span<const char>(text.data(), text.size()), out) <=
        out.size());
  (void)tidora::stringByBase64Decode(text);
  return 0;
}
