/*
 * Thin wrappers over the platform's percent coder; the encoder leaves URL-legal characters bare
 * except the delimiters, so '&' becomes %26 and can't split a query.
 */
#include "publish/ZNCommon/Extensions/ZNUrlEscapes.h"
#include "src/common/NSString+ZNApp.h"

namespace tidora {
namespace {

constexpr platform::AsciiSet kUrlEncodedUnescaped =
    kUrlLegalCharacters.without("!*'();:@&=+$,/?%#[]");

}  // namespace

std::string URLEncodedString(std::string_view text) {
  return platform::percentEncode(text, kUrlEncodedUnescaped);
}

std::optional<std::string> URLDecodedString(std::string_view text) {
  return platform::percentDecode(text);
}

}  // namespace tidora
