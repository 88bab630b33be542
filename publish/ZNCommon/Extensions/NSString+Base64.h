// Base64 on texts: the UTF-8 bytes of a text encoded without padding, and Base64 text decoded
// back to a text (the hot-update manifest's filters are carried this way). Pure functions; any
// thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tidora {

// How the decoded bytes are read as text. The numbers are the original's encoding constants.
enum class StringEncoding {
  ASCII = 1,
  UTF8 = 4,
  ISOLatin1 = 5,
};

// The UTF-8 bytes of `text` in the standard alphabet without "=" padding (as
// stringByBase64Encode of data). "" for "".
std::string stringByBase64Encode(std::string_view text);

// Base64DecodeBytes over the bytes of `text`, read as a text in `encoding` up to the first zero
// byte (so the zero bytes that padding decodes to end the text). The answer is UTF-8. nullopt
// when those bytes are not valid in the encoding (ASCII above 0x7f, broken UTF-8).
std::optional<std::string> stringByBase64Decode(std::string_view text, StringEncoding encoding);

// stringByBase64Decode in UTF-8.
std::optional<std::string> stringByBase64Decode(std::string_view text);

}  // namespace tidora
