// Reading a response body as text, the way the request library did: in the character set the
// response declares, else in the request's fallback encoding.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"
#include "platform/net/HttpHeaders.h"

namespace tidora {

// What a response without a declared character set is read as.
inline constexpr std::string_view kDefaultResponseEncoding = "ISO-8859-1";

// The charset parameter of the Content-Type header ("text/html; charset=GBK" -> "GBK"), or ""
// when there is none.
std::string declaredCharset(const platform::HttpHeaders& headers);

// `bytes` decoded from the character set named `charset` (an ICU converter name such as
// "UTF-8", "GB18030", "ISO-8859-1"), as UTF-8. nullopt for an unknown character set or bytes
// that are not valid in it. Any thread.
std::optional<std::string> decodeText(const platform::Data& bytes, std::string_view charset);

}  // namespace tidora
