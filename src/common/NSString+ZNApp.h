// The framework object's two URL-coding helpers for texts put into and read out of URLs.
// Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tidora {

// `text` percent-escaped as UTF-8: every byte outside the characters a URL may hold is escaped,
// and so are the delimiters "!*'();:@&=+$,/?%#[]", so the result is safe as one query value.
std::string URLEncodedString(std::string_view text);

// `text` with every percent escape replaced by its byte, read as UTF-8. nullopt when an escape
// is cut short or the bytes are not UTF-8, as the platform gave no text then.
std::optional<std::string> URLDecodedString(std::string_view text);

}  // namespace tidora
