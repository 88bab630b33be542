// The percent-encoding of the newer Lirra Microblog client (LirraMicroblog.h): the same as the
// older client's (LMUtil.h), so that both build the same queries and one server reads either.
// Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "publish/ZNShare/SDK/LirraMicroblog/LMUtil.h"

namespace tidora::LirraMicroblogEncode {

// `text`'s UTF-8 bytes with letters, digits and "-._~" kept and every other byte written as "%"
// and two upper-case hex digits.
std::string URLEncodedString(std::string_view text);
// The same over `text`'s bytes in `encoding`; nullopt when the encoding cannot write the text.
std::optional<std::string> URLEncodedStringWithCFStringEncoding(std::string_view text,
                                                                LMStringEncoding encoding);

}  // namespace tidora::LirraMicroblogEncode
