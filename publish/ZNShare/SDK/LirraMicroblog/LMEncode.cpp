/*
 * Wraps the platform's MD5, HMAC-SHA1 and Base64 for callers that hold either a text or raw bytes.
 * The MD5 and HMAC overloads for text view the string's bytes in place and call the byte versions,
 * so both forms give the same digest.
 */
#include "publish/ZNShare/SDK/LirraMicroblog/LMEncode.h"

#include "platform/crypto/Digest.h"
#include "platform/foundation/DataCodec.h"
#include "platform/foundation/Strings.h"

namespace tidora {
namespace {

std::span<const uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::string MD5EncodedString(std::span<const uint8_t> data) {
  return platform::toUpper(platform::md5Hex(data));
}

std::string MD5EncodedString(std::string_view text) {
  return MD5EncodedString(bytesOf(text));
}

platform::Data HMACSHA1EncodedDataWithKey(std::span<const uint8_t> data, std::string_view key) {
  // The platform call takes the key first, the reverse of this function's order. Swapped spans
  // would still compile but give another digest.
  return platform::hmacSha1(bytesOf(key), data);
}

platform::Data HMACSHA1EncodedDataWithKey(std::string_view text, std::string_view key) {
  return HMACSHA1EncodedDataWithKey(bytesOf(text), key);
}

std::string base64EncodedString(std::span<const uint8_t> data) {
  return platform::base64Encode(data);
}

std::string base64EncodedString(std::string_view text) {
  return platform::base64Encode(text);
}

}  // namespace tidora
