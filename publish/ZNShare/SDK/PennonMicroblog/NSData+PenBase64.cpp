/*
 * Both overloads pass their input unchanged to the platform's encoder, so bytes and text share one
 * encoding.
 */
#include "platform/foundation/DataCodec.h"
#include "publish/ZNShare/SDK/PennonMicroblog/NSData+PenBase64.h"

namespace tidora::PenBase64 {

std::string base64EncodedString(std::span<const uint8_t> data) {
  return platform::base64Encode(data);
}

std::string base64EncodedString(std::string_view bytes) {
  return platform::base64Encode(bytes);
}

}  // namespace tidora::PenBase64
