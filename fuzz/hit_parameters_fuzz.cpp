// The hit store's stored bytes: a hit's parameters as a keyed archive. Whatever the reader takes
// must archive again and read back as it was, and its request body must decode to the same
// parameters, so that no stored name or value can add, drop or change a parameter on the wire.
// The same bytes as text go through the campaign URL's decoding, and UTF-8 text through the
// form's percent encoding and back.
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/Strings.h"
#include "sdk/analytics/MAIDataStore.h"
#include "sdk/analytics/MAIRequestBuilder.h"
#include "sdk/analytics/MAIStringUtil.h"

using tidora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = tidora::fuzz::textOf(data, size);
  (void)tidora::MAIStringUtil::decodeParametersFromUrl(text);
  if (platform::isValidUtf8(text)) {
    check(tidora::MAIStringUtil::percentDecode(tidora::MAIStringUtil::percentEncode(text)) ==
          std::string(text));
  }

  const auto params = tidora::unarchiveHitParameters(tidora::fuzz::bytesOf(data, size));
  if (!params) return 0;
  const auto archived = tidora::archiveHitParameters(*params);
  check(archived.has_value());
  check(tidora::unarchiveHitParameters(*archived) == params);

  for (const auto& [name, value] : *params) {
    // Text that is not UTF-8 cannot come back from a form body as it went in.
    if (!platform::isValidUtf8(name) || !platform::isValidUtf8(value)) return 0;
  }
  const std::string body =
      tidora::MAIRequestBuilder::bodyForHit(*params, platform::Date{1}, platform::Date{1});
  auto decoded = tidora::MAIStringUtil::decodeParametersFromQuery(body);
  check(decoded.erase("ht") == 1);
  tidora::MAIParameters expected = *params;
  expected.erase("ht");
  check(decoded == std::map<std::string, std::string>(expected.begin(), expected.end()));
  return 0;
}
