/*
 * Hands text and encoding straight to LMUtil and returns its result, nullopt included, so a change
 * to the rules there reaches these callers too.
 */
#include "publish/ZNShare/SDK/LirraMicroblog/NSString+LirraMicroblogEncode.h"

namespace tidora::LirraMicroblogEncode {

std::string URLEncodedString(std::string_view text) {
  return LMUtil::URLEncodedString(text);
}

std::optional<std::string> URLEncodedStringWithCFStringEncoding(std::string_view text,
                                                                LMStringEncoding encoding) {
  return LMUtil::URLEncodedStringWithCFStringEncoding(text, encoding);
}

}  // namespace tidora::LirraMicroblogEncode
