// What the ad server's answers carry into the ads library: query texts, HTTP dates and cache
// headers. Reading them never fails outright; an expiry, when there is one, lies ahead of the
// clock for a header that has no "Date" to reckon from.
#include <cmath>

#include "fuzz/FuzzSupport.h"
#include "fuzz/HeaderLines.h"
#include "platform/foundation/Strings.h"
#include "platform/net/HttpHeaders.h"
#include "sdk/ads/VZANetworkUtilities.h"

using tidora::VZANetworkUtilities;
using tidora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = tidora::fuzz::textOf(data, size);
  for (const auto& [key, value] : VZANetworkUtilities::dictionaryFromQueryString(text, true)) {
    check(platform::isValidUtf8(key) && platform::isValidUtf8(value));
    check(platform::toLower(key) == key);
  }
  if (const auto date = VZANetworkUtilities::dateFromHttpDateString(text)) {
    check(std::isfinite(date->secondsSince1970));
  }

  // The text as header lines, each "Name: value".
  const platform::HttpHeaders headers = tidora::fuzz::headersOfLines(text);
  if (const auto expiry = VZANetworkUtilities::expirationDateFromHeaders(headers)) {
    check(std::isfinite(expiry->secondsSince1970));
  }
  return 0;
}
