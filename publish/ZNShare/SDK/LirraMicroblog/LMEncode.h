// The Lirra Microblog client's digests and Base64 over texts and data blocks. Nothing in the
// app signs with them today; they stay for requests that need a signature. A text is taken as
// its UTF-8 bytes. Pure; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace tidora {

// The MD5 digest as 32 upper-case hex digits.
std::string MD5EncodedString(std::span<const uint8_t> data);
std::string MD5EncodedString(std::string_view text);

// The 20-byte HMAC-SHA1 of the bytes, keyed with `key`'s UTF-8 bytes.
platform::Data HMACSHA1EncodedDataWithKey(std::span<const uint8_t> data, std::string_view key);
platform::Data HMACSHA1EncodedDataWithKey(std::string_view text, std::string_view key);

// Standard Base64 with "=" padding and no line breaks.
std::string base64EncodedString(std::span<const uint8_t> data);
std::string base64EncodedString(std::string_view text);

}  // namespace tidora
