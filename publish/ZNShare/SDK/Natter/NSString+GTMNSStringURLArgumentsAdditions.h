// Percent escapes for URL arguments, as the chat-app client brought them along: two ways of
// escaping a text (UTF-8, upper-case hex) and two of reading one back. Nothing in this app calls
// them. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tidora {

// `text` with every character escaped that may not stand in a URL, and also each of
// "!*'();:@&=+$,/?%#[]": only letters, digits and "-._~" stay as they are. For one argument
// of a query.
std::string gtm_stringByEscapingForURLArgument(std::string_view text);

// `text` with only the characters escaped that may not stand in a URL: letters, digits,
// "-._~" and ";/?:@=&$+!*'()," stay, and so does '%', so escapes already present are kept.
std::string gtm_stringByEscapingForURLArgumentOnly(std::string_view text);

// `text` with every '+' read as a space, then its percent escapes decoded as UTF-8 (so "%2B"
// gives a '+'). nullopt when an escape is malformed or the bytes are not UTF-8.
std::optional<std::string> gtm_stringByUnescapingFromURLArgument(std::string_view text);

// As gtm_stringByUnescapingFromURLArgument, with every "\X" or "\x" read as '%' before the
// escapes are decoded: "\x41" gives "A". nullopt as there.
std::optional<std::string> gtm_stringByEncodeByJsonAndUrlEncode(std::string_view text);

}  // namespace tidora
