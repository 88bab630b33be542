/*
 * Percent-escapes a text, leaving as they are only the characters listed in the shared
 * `kUrlEncodeUnescaped`.
 */
#include "platform/foundation/Strings.h"
#include "publish/QVStat/NSString+QVStat.h"
#include "publish/ZNCommon/Extensions/ZNUrlEscapes.h"

namespace tidora {

std::string qvStat_urlEncode(std::string_view text) {
  return platform::percentEncode(text, kUrlEncodeUnescaped);
}

}  // namespace tidora
