/*
 * Carries texts through Base64 as plain bytes: encoding hands them to the byte encoder, while
 * decoding fills a buffer, cuts it at the first zero byte and checks or converts the rest for the
 * chosen encoding.
 */
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/foundation/Strings.h"
#include "publish/ZNCommon/Extensions/Base64.h"
#include "publish/ZNCommon/Extensions/NSData+Base64Support.h"
#include "publish/ZNCommon/Extensions/NSString+Base64.h"

namespace tidora {

namespace {

std::string latin1ToUtf8(std::string_view bytes) {
  std::string text;
  // Each byte grows to at most two, so this reserve is enough.
  text.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x80) {
      text.push_back(c);
    } else {
      // Two-byte UTF-8 form: 0xe9 gives 0xc0 | 0x03 = 0xc3, then 0x80 | 0x29 = 0xa9.
      text.push_back(static_cast<char>(0xc0 | (byte >> 6)));
      text.push_back(static_cast<char>(0x80 | (byte & 0x3f)));
    }
  }
  return text;
}

}  // namespace

std::string stringByBase64Encode(std::string_view text) {
  return stringByBase64Encode(
      std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::optional<std::string> stringByBase64Decode(std::string_view text, StringEncoding encoding) {
  std::vector<uint8_t> bytes(Base64DecodedLength(text.size()));
  // The buffer starts at the computed length and is then resized to the count the decoder reports.
  bytes.resize(Base64DecodeBytes(text, bytes));
  // Without a zero byte, end is bytes.end() and the whole buffer is kept.
  const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
  const std::string_view decoded(reinterpret_cast<const char*>(bytes.data()),
                                 static_cast<size_t>(end - bytes.begin()));
  switch (encoding) {
    case StringEncoding::ASCII:
      if (std::any_of(decoded.begin(), decoded.end(),
                      [](char c) { return static_cast<uint8_t>(c) >= 0x80; })) {
        return std::nullopt;
      }
      return std::string(decoded);
    case StringEncoding::UTF8:
      if (!platform::isValidUtf8(decoded)) return std::nullopt;
      return std::string(decoded);
    case StringEncoding::ISOLatin1:
      return latin1ToUtf8(decoded);
  }
  return std::nullopt;
}

std::optional<std::string> stringByBase64Decode(std::string_view text) {
  return stringByBase64Decode(text, StringEncoding::UTF8);
}

}  // namespace tidora
