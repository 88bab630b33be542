// The blacklist version answer on any bytes: a version is only ever taken from a JSON object's
// numeric "v", and it is that number's integer part, so an error page or an answer of another
// shape can never start a download.
#include <cmath>

#include "fuzz/FuzzSupport.h"
#include "platform/foundation/Json.h"
#include "src/common/RemoteBlackListHelper.h"

using tidora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = tidora::fuzz::textOf(data, size);
  const auto version = tidora::parseBlackListVersionReply(text);
  if (!version) return 0;
  const auto reply = platform::parseJson(text);
  check(reply.has_value() && reply->isDictionary());
  const platform::Value& v = (*reply)["v"];
  if (v.isInteger()) {
    check(v.asInteger() == *version);
  } else {
    check(v.isReal());
    check(std::trunc(*v.asReal()) == static_cast<double>(*version));
  }
  check(tidora::blackListNeedsDownload(*version, 0) ==
        (*version > tidora::RemoteBlackListHelper::kBuiltInVersion));
  return 0;
}
