/*
 * Percent-encodes text as UTF-8 or as single bytes, and hands out UUID strings.
 */
#include "publish/ZNShare/SDK/LirraMicroblog/LMUtil.h"

#include "platform/foundation/Strings.h"
#include "platform/net/FormEncoding.h"

namespace tidora::LMUtil {

std::string URLEncodedString(std::string_view text) {
  return platform::percentEncode(text);
}

std::optional<std::string> URLEncodedStringWithCFStringEncoding(std::string_view text,
                                                                LMStringEncoding encoding) {
  if (encoding == LMStringEncoding::UTF8) return URLEncodedString(text);
  // Any encoding other than UTF-8 and Latin-1 gets the 7-bit limit.
  const char16_t limit = encoding == LMStringEncoding::ISOLatin1 ? 0xFF : 0x7F;
  std::string bytes;
  for (const char16_t unit : platform::toUtf16(text)) {
    // One unit over the limit refuses the whole text; surrogates always exceed it.
    if (unit > limit) return std::nullopt;
    // In Latin-1, U+00E9 becomes the single byte E9, not UTF-8's C3 A9.
    bytes.push_back(static_cast<char>(unit));
  }
  return platform::percentEncode(bytes);
}

std::string GUIDString() {
  return platform::uuidString();
}

}  // namespace tidora::LMUtil
