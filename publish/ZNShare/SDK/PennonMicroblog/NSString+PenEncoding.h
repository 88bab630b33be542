// The percent-escaping of the Pennon Microblog client's query texts, form bodies and OAuth 1
// signature base: the same escaping as the same vendor's other client (PennonRequest), so one
// server reads both alike. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

// In a namespace of their own: the app's and the Lirra Microblog client's helpers have a
// URLEncodedString of their own, and one program links them all.
namespace tidora::PenEncoding {

// `text`'s UTF-8 bytes with letters, digits and "-._~" kept and every other byte, each of
// "!*'();:@&=+$,/?%#[]" included, written as "%" and two upper-case hex digits.
std::string URLEncodedString(std::string_view text);

}  // namespace tidora::PenEncoding
