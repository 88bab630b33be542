// A response cache file on any bytes: an entry read from it must write back to bytes that read
// as the same entry, and its freshness rules must answer for any fields it carries.
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "platform/net/CachedResponse.h"

using tidora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto entry = platform::parseCachedResponse(bytes);
  if (!entry) return 0;
  // A fixed moment, so that what is fresh does not depend on the day of the run.
  (void)entry->isFresh(1'400'000'000.0);
  (void)entry->hasValidator();
  const std::string written = platform::encodeCachedResponse(*entry);
  const auto reread = platform::parseCachedResponse(written);
  check(reread.has_value());
  check(reread->url == entry->url && reread->headers == entry->headers &&
        reread->body == entry->body && reread->statusCode == entry->statusCode);
  check(platform::encodeCachedResponse(*reread) == written);
  return 0;
}
