// The Lirra Microblog client's string utilities: the percent-encoding of its query strings and
// form bodies, and a random identifier. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tidora {

// The text encodings a value may be percent-encoded in.
enum class LMStringEncoding {
  UTF8,
  ISOLatin1,
  ASCII,
};

// In a namespace of their own: the app's string helpers (src/common/NSString+ZNApp.h) have a
// URLEncodedString of another escape set, and one program links both.
namespace LMUtil {

// `text`'s UTF-8 bytes with letters, digits and "-._~" kept and every other byte written as "%"
// and two upper-case hex digits: "x y" gives "x%20y", "é" gives "%C3%A9". The same encoding as
// platform::percentEncode, so a server decodes both alike.
std::string URLEncodedString(std::string_view text);

// The same over `text`'s bytes in `encoding`; nullopt when the text holds a character the
// encoding cannot write (anything past U+00FF in Latin-1, past U+007F in ASCII).
std::optional<std::string> URLEncodedStringWithCFStringEncoding(std::string_view text,
                                                                LMStringEncoding encoding);

// The text form of a new random UUID: upper-case hex in 8-4-4-4-12 groups.
std::string GUIDString();

}  // namespace LMUtil
}  // namespace tidora
